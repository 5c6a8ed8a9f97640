// Shared pieces of the download tests: a fresh downloader context over a recording host, and
// small waits that fail instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_downloader/downloader_context.hpp"
#include "app_downloader/testing/fake_download_host.hpp"

namespace app_downloader::testing {

class TestDownloader {
 public:
  DownloaderContext& context() { return context_; }
  FakeDownloadHost& host() { return host_; }

  // The events sent so far, in order.
  std::vector<SentEvent> events() const { return host_.events(); }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (auto& event : events()) names.push_back(event.name);
    return names;
  }
  std::vector<SentNotification> notifications() const { return host_.notifications(); }

 private:
  FakeDownloadHost host_;
  DownloaderContext context_{host_};
};

// An empty folder of the running test's own below the temporary folder: `prefix`, the process
// and the test's name, so parallel runs and cases never share one.
inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  auto folder = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Polls `done` until it holds; fails the test after ten seconds.
inline void wait_until(const std::function<bool()>& done, const char* what) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "timed out waiting for " << what;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The answer of a future, or a test failure (an exception) when none comes within 60 s.
template <class T>
T get(std::future<T>& future) {
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    throw std::runtime_error("no answer in 60 s");
  }
  return future.get();
}

}  // namespace app_downloader::testing
