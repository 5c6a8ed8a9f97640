// Abortable work: an AbortHandle and its AbortRegistration are made together; the work runs
// as abortable(registration, task), and abort() on the handle, from any thread, before or
// while the work runs, ends it at once wherever it waits (timers, HTTP, the semaphore, the
// mutex, watches, the clock). The work unwinds, releasing what it holds, and abortable()
// answers Aborted.
#pragma once

#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/task.hpp"

namespace runtime {

struct Aborted {};

namespace detail {

struct AbortState : std::enable_shared_from_this<AbortState> {
  std::mutex mutex;
  bool aborted = false;
  bool started = false;
  std::optional<boost::asio::any_io_executor> executor;  // where the work runs, while it runs
  boost::asio::cancellation_signal signal;                // used on `executor` only

  void abort();
};

}  // namespace detail

class AbortHandle {
 public:
  // Thread-safe; aborting twice, or after the work ended, does nothing.
  void abort() const { state_->abort(); }
  bool is_aborted() const;

 private:
  friend std::pair<AbortHandle, class AbortRegistration> make_abort_pair();
  explicit AbortHandle(std::shared_ptr<detail::AbortState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::AbortState> state_;
};

class AbortRegistration {
 public:
  AbortRegistration(AbortRegistration&&) noexcept = default;
  AbortRegistration& operator=(AbortRegistration&&) noexcept = default;
  AbortRegistration(const AbortRegistration&) = delete;
  AbortRegistration& operator=(const AbortRegistration&) = delete;

 private:
  friend std::pair<AbortHandle, AbortRegistration> make_abort_pair();
  template <class T>
  friend Task<std::expected<T, Aborted>> abortable(AbortRegistration, Task<T>);
  explicit AbortRegistration(std::shared_ptr<detail::AbortState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::AbortState> state_;
};

std::pair<AbortHandle, AbortRegistration> make_abort_pair();

// Runs `work` on the calling task's executor. Gives its result, or Aborted when the handle was
// aborted before the work ended (a result that raced with the abort is discarded). A
// registration serves one piece of work.
template <class T>
Task<std::expected<T, Aborted>> abortable(AbortRegistration registration, Task<T> work) {
  auto state = std::move(registration.state_);
  auto executor = co_await boost::asio::this_coro::executor;
  {
    std::lock_guard lock(state->mutex);
    if (state->aborted || state->started) co_return std::unexpected(Aborted{});
    state->started = true;
    state->executor = executor;
  }
  // The child runs on this task's executor (a strand), where abort() also emits the signal.
  // It hands back an optional so that results need not be default-constructible.
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  auto child = [](Task<T> inner) -> Task<std::optional<Value>> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(inner);
      co_return std::monostate{};
    } else {
      co_return co_await std::move(inner);
    }
  };
  auto [error, value] = co_await boost::asio::co_spawn(
      executor, child(std::move(work)),
      boost::asio::bind_cancellation_slot(
          state->signal.slot(), boost::asio::as_tuple(boost::asio::use_awaitable)));
  bool aborted;
  {
    std::lock_guard lock(state->mutex);
    aborted = state->aborted;
    state->executor.reset();
  }
  if (aborted) co_return std::unexpected(Aborted{});
  if (error) std::rethrow_exception(error);
  if constexpr (std::is_void_v<T>) {
    co_return std::expected<void, Aborted>{};
  } else {
    co_return std::move(*value);
  }
}

// Throws operation_aborted when the calling task has been aborted; for loops that run long
// between waits.
Task<void> throw_if_aborted();

}  // namespace runtime
