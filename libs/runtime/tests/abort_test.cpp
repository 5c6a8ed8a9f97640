// Abort handles: before the work starts, while it waits in each primitive, from another
// thread, and what the work releases on its way out.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/abort.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/watch.hpp"

namespace runtime {
namespace {

using namespace std::chrono_literals;

// Counts live instances, to see that an aborted task released what it held.
struct Resource {
  explicit Resource(std::atomic<int>& live) : live_(live) { ++live_; }
  ~Resource() { --live_; }
  std::atomic<int>& live_;
};

TEST(Abort, BeforeTheWorkStartsItNeverRuns) {
  auto [handle, registration] = make_abort_pair();
  handle.abort();
  std::atomic<bool> ran{false};
  auto outcome = block_on([](AbortRegistration r, std::atomic<bool>& flag) -> Task<bool> {
    auto work = [](std::atomic<bool>& f) -> Task<int> {
      f = true;
      co_return 7;
    };
    auto result = co_await abortable(std::move(r), work(flag));
    co_return result.has_value();
  }(std::move(registration), ran));
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(handle.is_aborted());
}

TEST(Abort, WorkThatEndsGivesItsResult) {
  auto [handle, registration] = make_abort_pair();
  auto outcome = block_on([](AbortRegistration r) -> Task<std::expected<int, Aborted>> {
    auto work = []() -> Task<int> { co_return 7; };
    co_return co_await abortable(std::move(r), work());
  }(std::move(registration)));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, 7);
  handle.abort();  // after the end: nothing happens
}

// Each case parks the work in one kind of wait, then aborts it from the test thread.
enum class WaitKind { timer, semaphore, mutex, watch, manual_clock };

class AbortWhileWaiting : public ::testing::TestWithParam<WaitKind> {};

TEST_P(AbortWhileWaiting, EndsAtOnceAndReleasesWhatTheWorkHeld) {
  Semaphore semaphore(0);
  AsyncMutex mutex;
  auto mutex_hold = mutex.try_lock();
  WatchSender never_set;
  ManualClock manual;
  manual.set_tasks(0);  // time stands still
  std::atomic<int> live{0};
  std::atomic<bool> waiting{false};

  auto [handle, registration] = make_abort_pair();
  auto work = [&]() -> Task<void> {
    Resource held(live);
    waiting = true;
    switch (GetParam()) {
      case WaitKind::timer: co_await steady_clock().sleep(1h); break;
      case WaitKind::semaphore: (void)co_await semaphore.acquire(); break;
      case WaitKind::mutex: (void)co_await mutex.lock(); break;
      case WaitKind::watch: (void)co_await never_set.subscribe().wait_until_true(); break;
      case WaitKind::manual_clock: co_await manual.sleep(1h); break;
    }
    ADD_FAILURE() << "the wait ended without the abort";
  };
  auto done = spawn(
      [](AbortRegistration r, Task<void> w) -> Task<bool> {
        auto outcome = co_await abortable(std::move(r), std::move(w));
        co_return outcome.has_value();
      }(std::move(registration), work()),
      boost::asio::use_future);
  while (!waiting) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(live, 1);
  std::thread([h = handle] { h.abort(); }).join();
  EXPECT_FALSE(done.get());
  EXPECT_EQ(live, 0);
  EXPECT_EQ(manual.sleepers(), 0u);
  mutex_hold.reset();
  EXPECT_TRUE(mutex.try_lock());
}

INSTANTIATE_TEST_SUITE_P(Waits, AbortWhileWaiting,
                         ::testing::Values(WaitKind::timer, WaitKind::semaphore, WaitKind::mutex,
                                           WaitKind::watch, WaitKind::manual_clock));

TEST(Abort, RacingAbortsNeverHang) {
  // Aborts arriving at every moment of a short piece of work: the outcome is a result or
  // Aborted, and never a hang.
  for (int round = 0; round < 200; ++round) {
    auto [handle, registration] = make_abort_pair();
    auto done = spawn(
        [](AbortRegistration r) -> Task<void> {
          auto work = []() -> Task<void> {
            for (int i = 0; i < 3; ++i) co_await steady_clock().sleep(std::chrono::microseconds(50));
          };
          (void)co_await abortable(std::move(r), work());
        }(std::move(registration)),
        boost::asio::use_future);
    std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 30));
    handle.abort();
    done.get();
  }
}

}  // namespace
}  // namespace runtime
