/*
 * Shares one boolean between a sender and tasks that wait for it to become true. Both sides hold
 * the same state, and its mutex guards the value, the sender's liveness and the list of waiters.
 * Setting true or closing the sender wakes every waiter.
 */
#include "runtime/watch.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/detail/wakeup.hpp"

namespace runtime {

namespace detail {
struct WatchState {
  std::mutex mutex;
  bool value = false;
  bool sender_alive = true;
  std::vector<std::shared_ptr<Wakeup>> waiters;

  // Must be called with the lock held and returns with it released, so that no wakeup is triggered
  // under the mutex.
  void wake_all(std::unique_lock<std::mutex>& lock) {
    auto woken = std::move(waiters);
    waiters.clear();
    lock.unlock();
    for (auto& waiter : woken) waiter->trigger();
  }
};
}  // namespace detail

bool WatchReceiver::value() const {
  std::lock_guard lock(state_->mutex);
  return state_->value;
}

namespace {

// A free coroutine holding its own reference, so that waiting on a temporary receiver works.
Task<bool> wait_on(std::shared_ptr<detail::WatchState> state) {
  auto executor = co_await boost::asio::this_coro::executor;
  for (;;) {
    auto waiter = std::make_shared<detail::Wakeup>(executor);
    {
      std::lock_guard lock(state->mutex);
      // Checked again after each wakeup, since the value may have gone back to false meanwhile;
      // the task then queues anew. Once the sender is closed, the last value is the answer, so
      // false means it ended without true.
      if (state->value || !state->sender_alive) co_return state->value;
      state->waiters.push_back(waiter);
    }
    bool woken = false;
    try {
      woken = co_await waiter->wait();
    } catch (...) {
    }
    if (!woken) {
      std::lock_guard lock(state->mutex);
      // Does nothing if a wakeup has already emptied the list.
      std::erase(state->waiters, waiter);
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
  }
}

}  // namespace

Task<bool> WatchReceiver::wait_until_true() const { return wait_on(state_); }

WatchSender::WatchSender() : state_(std::make_shared<detail::WatchState>()) {}

WatchSender& WatchSender::operator=(WatchSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

WatchSender::~WatchSender() { close(); }

void WatchSender::set(bool value) {
  std::unique_lock lock(state_->mutex);
  state_->value = value;
  if (value) state_->wake_all(lock);
}

void WatchSender::close() noexcept {
  // A moved-from sender has no state left to close.
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->sender_alive = false;
  state_->wake_all(lock);
}

}  // namespace runtime
