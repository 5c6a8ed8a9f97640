// The injectable clock: code that waits or measures time takes a Clock&. The program uses
// steady_clock(); tests use a ManualClock, whose time moves only when every task that uses it
// sleeps (or when the test moves it), so long waits finish at once and their timings are
// exact.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "runtime/task.hpp"

namespace runtime {

class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // Abortable.
  virtual Task<void> sleep(duration d) = 0;
};

// The program's clock: std::chrono::steady_clock and Asio timers.
Clock& steady_clock();

namespace detail {
struct Sleeper;
}

class ManualClock final : public Clock {
 public:
  // Time starts at time_point{} + 1000 s, so that "now minus a little" stays positive.
  ManualClock();
  ~ManualClock() override;

  time_point now() const override;
  Task<void> sleep(duration d) override;

  // How many tasks share this clock (1 by default): time jumps to the earliest wake-up only
  // once that many are asleep. 0 switches the jumping off; then only advance() moves time.
  void set_tasks(std::size_t tasks);
  // Moves time forward by d and wakes every sleeper that is due.
  void advance(duration d);
  std::size_t sleepers() const;
  // Blocks the calling (test) thread until at least n tasks sleep, or the real-time limit
  // passes; true when they do.
  bool wait_for_sleepers(std::size_t n,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  void jump_if_all_asleep(std::unique_lock<std::mutex>& lock);
  void wake_due(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  time_point now_;
  std::size_t tasks_ = 1;
  std::multimap<time_point, std::shared_ptr<detail::Sleeper>> sleepers_;
};

}  // namespace runtime
