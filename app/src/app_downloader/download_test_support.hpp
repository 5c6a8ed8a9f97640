// Shared pieces of the download tests: an application over the fake desktop backend whose
// download events can be read back in order, and small waits that fail instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "desktop/application.hpp"
#include "desktop/testing/fake_backend.hpp"

namespace app_downloader::testing {

struct SentEvent {
  std::string name;
  desktop::Json payload;
};

class TestApp {
 public:
  TestApp() : app_(desktop::Builder{}, desktop::Context{}) {}

  desktop::AppHandle handle() const { return app_.handle(); }
  desktop::testing::FakeBackend& backend() { return app_.backend(); }

  // The download events sent so far, in order.
  std::vector<SentEvent> events() {
    flush();
    std::vector<SentEvent> sent;
    for (auto& event : app_.backend().events()) {
      if (event.name.starts_with("DOWNLOAD_")) sent.push_back({event.name, event.payload});
    }
    return sent;
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& event : events()) names.push_back(event.name);
    return names;
  }

  // Events are delivered on the main thread; a round trip through it delivers those queued.
  void flush() { app_.backend().run_on_main([] {}); }

 private:
  desktop::testing::FakeApp app_;
};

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
