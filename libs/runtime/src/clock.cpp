/*
 * Gives tasks two clocks behind one interface: a steady one that sleeps on an Asio timer, and a
 * manual one whose time moves when advance() is called or when enough tasks are asleep. The manual
 * clock keeps its sleepers ordered by wake time under one mutex. Both ways of moving time end in
 * wake_due(), which marks and removes the due sleepers under the lock.
 */
#include "runtime/clock.hpp"

#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/detail/wakeup.hpp"

namespace runtime {

namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  Task<void> sleep(duration d) override {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(d);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
};

}  // namespace

Clock& steady_clock() {
  static SteadyClock clock;
  return clock;
}

namespace detail {
struct Sleeper {
  explicit Sleeper(const boost::asio::any_io_executor& executor) : wakeup(executor) {}
  Wakeup wakeup;
  bool woken = false;  // under the clock's mutex
};
}  // namespace detail

ManualClock::ManualClock() : now_(time_point{} + std::chrono::seconds(1000)) {}

ManualClock::~ManualClock() = default;

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Task<void> ManualClock::sleep(duration d) {
  auto sleeper = std::make_shared<detail::Sleeper>(co_await boost::asio::this_coro::executor);
  {
    std::unique_lock lock(mutex_);
    // A zero or negative sleep ends at once and is not counted as a sleeper.
    if (d <= duration::zero()) co_return;
    sleepers_.emplace(now_ + d, sleeper);
    changed_.notify_all();
    jump_if_all_asleep(lock);
  }
  try {
    co_await sleeper->wakeup.wait();
  } catch (...) {
  }
  std::lock_guard lock(mutex_);
  // The flag decides, not how the wait ended: a sleeper that came due while being aborted is
  // already out of the map and returns normally.
  if (sleeper->woken) co_return;
  for (auto it = sleepers_.begin(); it != sleepers_.end(); ++it) {
    if (it->second == sleeper) {
      sleepers_.erase(it);
      break;
    }
  }
  changed_.notify_all();
  throw boost::system::system_error(boost::asio::error::operation_aborted);
}

void ManualClock::set_tasks(std::size_t tasks) {
  std::unique_lock lock(mutex_);
  tasks_ = tasks;
  jump_if_all_asleep(lock);
}

void ManualClock::advance(duration d) {
  std::unique_lock lock(mutex_);
  now_ += d;
  wake_due(lock);
}

std::size_t ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

bool ManualClock::wait_for_sleepers(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return sleepers_.size() >= n; });
}

void ManualClock::jump_if_all_asleep(std::unique_lock<std::mutex>& lock) {
  if (tasks_ == 0 || sleepers_.size() < tasks_) return;
  // With set_tasks(2) and sleepers due at 1005 s and 1010 s, time jumps to 1005 s and the first
  // one wakes. Time is not moved back for a sleeper already due.
  if (sleepers_.begin()->first > now_) now_ = sleepers_.begin()->first;
  wake_due(lock);
}

void ManualClock::wake_due(std::unique_lock<std::mutex>& lock) {
  std::vector<std::shared_ptr<detail::Sleeper>> due;
  while (!sleepers_.empty() && sleepers_.begin()->first <= now_) {
    sleepers_.begin()->second->woken = true;
    due.push_back(std::move(sleepers_.begin()->second));
    sleepers_.erase(sleepers_.begin());
  }
  changed_.notify_all();
  // The triggers run without the mutex; it is taken again because the callers still count on
  // holding it.
  lock.unlock();
  for (auto& sleeper : due) sleeper->wakeup.trigger();
  lock.lock();
}

}  // namespace runtime
