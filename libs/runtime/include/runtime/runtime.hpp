// The process-wide runtime: worker threads that run tasks, and a blocking pool for work that
// may block a thread (file operations, starting programs). Tasks are started with spawn() and
// each runs on a strand of its own, so one task never runs on two threads at once.
#pragma once

#include <atomic>
#include <concepts>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "runtime/task.hpp"

namespace runtime {

class Runtime {
 public:
  // worker_threads 0: one per core (at least 2); blocking_threads 0: 8; network_threads 0:
  // one per two cores, from 2 to 8.
  explicit Runtime(unsigned worker_threads = 0, unsigned blocking_threads = 0, unsigned network_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Created on first use, lives until the process exits; its workers stop at exit.
  static Runtime& global();

  boost::asio::io_context& io_context() noexcept { return io_; }
  // A fresh strand on the worker threads; a task started on it runs one step at a time.
  boost::asio::any_io_executor make_strand();
  boost::asio::thread_pool& blocking_pool() noexcept { return blocking_; }
  // A strand on one of the network threads, taken in turn. Each network thread runs an event
  // loop of its own, so the work of one connection stays on one thread and in its cache.
  boost::asio::any_io_executor make_network_strand();

 private:
  struct NetworkThread;

  // Stops the workers and the blocking pool and waits for their current steps to end.
  void halt() noexcept;

  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
  boost::asio::thread_pool blocking_;
  std::vector<std::unique_ptr<NetworkThread>> network_;
  std::atomic<std::size_t> next_network_{0};
};

// Starts a task on a new strand of the global runtime. `token` is any Asio completion token:
// boost::asio::detached, boost::asio::use_future, or a callback (std::exception_ptr[, T]);
// T must then be default-constructible (Asio's rule), which block_on() does not need.
template <class T, class Token>
auto spawn(Task<T> task, Token&& token) {
  return boost::asio::co_spawn(Runtime::global().make_strand(), std::move(task),
                               std::forward<Token>(token));
}

// Runs a task on the global runtime and blocks the calling thread until it ends. For the
// main thread and for tests; never call it from a task.
template <class T>
T block_on(Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    spawn(std::move(task), boost::asio::use_future).get();
  } else {
    auto wrapped = [](Task<T> inner) -> Task<std::optional<T>> { co_return co_await std::move(inner); };
    return std::move(*spawn(wrapped(std::move(task)), boost::asio::use_future).get());
  }
}

// A pool task that could not run to its end: the pool was stopped, or the function threw.
struct BlockingFailed {
  std::string message = "background task failed";
};

namespace detail {

template <class R, class F, class Handler>
class BlockingJob {
 public:
  BlockingJob(F fn, Handler handler) : fn_(std::move(fn)), handler_(std::move(handler)) {}
  BlockingJob(const BlockingJob&) = delete;
  BlockingJob& operator=(const BlockingJob&) = delete;
  ~BlockingJob() {
    if (handler_) complete(std::unexpected(BlockingFailed{}));
  }

  void run() {
    std::optional<std::expected<R, BlockingFailed>> result;
    try {
      if constexpr (std::is_void_v<R>) {
        fn_();
        result.emplace();
      } else {
        result.emplace(fn_());
      }
    } catch (...) {
      result.emplace(std::unexpected(BlockingFailed{}));
    }
    complete(std::move(*result));
  }

 private:
  void complete(std::expected<R, BlockingFailed> result) {
    Handler handler = std::move(*handler_);
    handler_.reset();
    auto executor = boost::asio::get_associated_executor(handler);
    boost::asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
      std::move(handler)(std::move(result));
    });
  }

  F fn_;
  std::optional<Handler> handler_;
};

}  // namespace detail

// Runs fn() on a blocking pool (the global runtime's unless given) and resumes the awaiting
// task with its result. A job the pool drops without running it, or one that throws, gives
// BlockingFailed. The wait is not abortable: an abort takes effect at the task's next wait,
// so the task stays suspended while fn runs and fn may use the task's locals by reference.
template <class F>
auto run_blocking(boost::asio::thread_pool& pool, F fn)
    -> Task<std::expected<std::invoke_result_t<F&>, BlockingFailed>> {
  using R = std::invoke_result_t<F&>;
  using Result = std::expected<R, BlockingFailed>;
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                 void(Result)>(
      [&pool, fn = std::move(fn)](auto handler) mutable {
        using Job = detail::BlockingJob<R, F, std::decay_t<decltype(handler)>>;
        auto job = std::make_shared<Job>(std::move(fn), std::move(handler));
        boost::asio::post(pool, [job = std::move(job)] { job->run(); });
      },
      boost::asio::use_awaitable);
}

template <class F>
auto run_blocking(F fn) -> Task<std::expected<std::invoke_result_t<F&>, BlockingFailed>> {
  return run_blocking(Runtime::global().blocking_pool(), std::move(fn));
}

}  // namespace runtime
