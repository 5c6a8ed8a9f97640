// Internal: a one-shot wake-up that any thread may trigger and one task awaits. The wait ends
// at the trigger or when the task is aborted; the waiter then looks at its own state to see
// which of the two happened.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "runtime/task.hpp"

namespace runtime::detail {

class Wakeup {
 public:
  explicit Wakeup(const boost::asio::any_io_executor& executor) : channel_(executor, 1) {}

  void trigger() noexcept { channel_.try_send(boost::system::error_code{}); }

  // True when triggered, false when the wait was cancelled.
  Task<bool> wait() {
    auto [ec] = co_await channel_.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !ec;
  }

 private:
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

}  // namespace runtime::detail
