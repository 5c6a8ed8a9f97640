// The coroutine type of the runtime: every asynchronous operation here is a Task<T>, an Asio
// awaitable that runs on the runtime's executors and can be aborted (see abort.hpp).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace runtime {

template <class T = void>
using Task = boost::asio::awaitable<T>;

}  // namespace runtime
