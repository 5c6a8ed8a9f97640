// The manual clock: time jumps when every task sleeps, so long waits end at once and their
// timings can be checked exactly.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"

namespace runtime {
namespace {

using namespace std::chrono_literals;

// No set_tasks call is made here, and the single sleeping task is enough for time to jump. Each
// sleep begins where the last one ended, so the stamps add up: 1, 1+2=3, 3+4=7, 7+3600=3607
// seconds.
TEST(ManualClock, ASleepingTaskMovesTimeByExactlyItsSleep) {
  ManualClock clock;
  auto start = clock.now();
  auto stamps = block_on([](ManualClock& c) -> Task<std::vector<Clock::duration>> {
    std::vector<Clock::duration> seen;
    auto begin = c.now();
    for (auto d : {1s, 2s, 4s}) {
      co_await c.sleep(d);
      seen.push_back(c.now() - begin);
    }
    co_await c.sleep(3600s);
    seen.push_back(c.now() - begin);
    co_return seen;
  }(clock));
  std::vector<Clock::duration> expected{1s, 3s, 7s, 3607s};
  EXPECT_EQ(stamps, expected);
  EXPECT_EQ(clock.now() - start, 3607s);
}

TEST(ManualClock, WaitsUntilEverySharingTaskSleeps) {
  ManualClock clock;
  clock.set_tasks(2);
  auto sleeper = [](ManualClock& c, Clock::duration d) -> Task<Clock::time_point> {
    co_await c.sleep(d);
    co_return c.now();
  };
  auto start = clock.now();
  auto first = spawn(sleeper(clock, 5s), boost::asio::use_future);
  // The first sleep must be registered while time is still at the start. Its deadline is then
  // start+5s, whatever the second task does later.
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(clock.now(), start);  // one of two asleep: time stands
  auto second = spawn(sleeper(clock, 2s), boost::asio::use_future);
  EXPECT_EQ(second.get() - start, 2s);
  // With the count left at two, one sleeper would not move time any more and first.get() would
  // block. At one, time goes on from 2s to the first task's deadline at 5s.
  clock.set_tasks(1);  // the second task has ended
  EXPECT_EQ(first.get() - start, 5s);
}

TEST(ManualClock, AdvanceWakesOnlyDueSleepers) {
  ManualClock clock;
  // A count of zero turns the jumps off, so time moves only through advance().
  clock.set_tasks(0);
  auto start = clock.now();
  auto sleeper = [](ManualClock& c, Clock::duration d) -> Task<Clock::time_point> {
    co_await c.sleep(d);
    co_return c.now();
  };
  auto short_one = spawn(sleeper(clock, 10s), boost::asio::use_future);
  auto long_one = spawn(sleeper(clock, 20s), boost::asio::use_future);
  ASSERT_TRUE(clock.wait_for_sleepers(2));
  clock.advance(15s);
  // The sleeper was due at 10s but reads the clock after one step of 15s, so it sees 15s. The
  // other is still 5s short of its deadline.
  EXPECT_EQ(short_one.get() - start, 15s);
  EXPECT_EQ(clock.sleepers(), 1u);
  clock.advance(5s);
  EXPECT_EQ(long_one.get() - start, 20s);
}

TEST(SteadyClock, SleepsForRealAndNowIsMonotonic) {
  auto& clock = steady_clock();
  auto before = clock.now();
  block_on(clock.sleep(2ms));
  EXPECT_GE(clock.now() - before, 2ms);
}

}  // namespace
}  // namespace runtime
