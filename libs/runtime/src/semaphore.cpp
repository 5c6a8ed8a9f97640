/*
 * Counts permits for coroutines and queues those that find none free. A returned permit goes
 * straight to the longest waiting task if there is one, and raises the free count only when nobody
 * waits. The grant is recorded under the mutex before the wakeup fires, so a waiter learns its
 * outcome from that flag and not from how its wait ended. A permit object gives its permit back
 * when released, so the semaphore must outlive its permits.
 */
#include "runtime/semaphore.hpp"

#include <algorithm>

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/detail/wakeup.hpp"

namespace runtime {

namespace detail {
struct PermitWaiter {
  explicit PermitWaiter(const boost::asio::any_io_executor& executor) : wakeup(executor) {}
  Wakeup wakeup;
  bool granted = false;  // under the semaphore's mutex
};
}  // namespace detail

SemaphorePermit& SemaphorePermit::operator=(SemaphorePermit&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void SemaphorePermit::release() noexcept {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->give_back();
}

std::optional<SemaphorePermit> Semaphore::try_acquire() {
  std::lock_guard lock(mutex_);
  // Newcomers do not overtake tasks already queued.
  if (available_ == 0 || !waiters_.empty()) return std::nullopt;
  --available_;
  return SemaphorePermit(this);
}

Task<SemaphorePermit> Semaphore::acquire() {
  auto waiter = std::make_shared<detail::PermitWaiter>(co_await boost::asio::this_coro::executor);
  {
    std::lock_guard lock(mutex_);
    if (available_ > 0 && waiters_.empty()) {
      --available_;
      co_return SemaphorePermit(this);
    }
    waiters_.push_back(waiter);
  }
  try {
    co_await waiter->wakeup.wait();
  } catch (...) {
    // Cancelled before the wait began; the grant check below sorts it out.
  }
  std::optional<SemaphorePermit> permit;
  {
    std::lock_guard lock(mutex_);
    if (waiter->granted) {
      permit.emplace(SemaphorePermit(this));
    } else {
      // Without a grant the waiter may still be queued; left there, it would later be handed a
      // permit that nobody takes.
      std::erase(waiters_, waiter);
    }
  }
  // A grant that raced with an abort is handed back by the permit's destructor.
  auto state = co_await boost::asio::this_coro::cancellation_state;
  if (!permit || state.cancelled() != boost::asio::cancellation_type::none)
    throw boost::system::system_error(boost::asio::error::operation_aborted);
  co_return std::move(*permit);
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

std::size_t Semaphore::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void Semaphore::give_back() noexcept {
  std::shared_ptr<detail::PermitWaiter> next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      ++available_;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
    // The free count stays untouched here: with 0 free and 2 waiting, a release leaves 0 free and
    // 1 waiting.
    next->granted = true;
  }
  // Triggered after the mutex is released, so the woken task does not run into it.
  next->wakeup.trigger();
}

}  // namespace runtime
