// A DownloadHost that keeps what the downloads asked of it, in order, for tests and benchmarks.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app_downloader/download_host.hpp"

namespace app_downloader::testing {

struct SentEvent {
  std::string name;
  Json payload;
};

struct SentNotification {
  std::string title;
  std::string body;
};

// Events and notifications go to separate lists, so the order between an event and a notification
// is not kept.
class FakeDownloadHost final : public DownloadHost {
 public:
  void emit(std::string_view name, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload});
  }
  std::unique_ptr<BackgroundWork> begin_background_work() override {
    std::lock_guard lock(mutex_);
    ++background_work_;
    // The count falls again when the caller destroys the returned object, so dropping the pointer
    // at once ends the work.
    return std::make_unique<Work>(*this);
  }
  void notify_unless_focused(std::string_view title, std::string_view body) override {
    std::lock_guard lock(mutex_);
    notifications_.push_back({std::string(title), std::string(body)});
  }

  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    // A copy made under the lock, so the caller can read it while downloads still append.
    return events_;
  }
  std::vector<SentNotification> notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
  }
  // Pieces of background work begun and not yet ended.
  std::size_t background_work() const {
    std::lock_guard lock(mutex_);
    return background_work_;
  }

 private:
  struct Work final : BackgroundWork {
    explicit Work(FakeDownloadHost& owner) : host(owner) {}
    // Locks the host's mutex, so a Work must not be destroyed by code that already holds it.
    ~Work() override {
      std::lock_guard lock(host.mutex_);
      --host.background_work_;
    }
    // Not owned: the host must outlive each Work, whose destructor writes to it.
    FakeDownloadHost& host;
  };

  // Guards both lists and the counter; mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<SentEvent> events_;
  std::vector<SentNotification> notifications_;
  std::size_t background_work_ = 0;
};

}  // namespace app_downloader::testing
