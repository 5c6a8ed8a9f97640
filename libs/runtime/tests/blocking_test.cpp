// The blocking pool: results come back to the awaiting task; a job that throws or is never
// run gives BlockingFailed rather than a hang.
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/runtime.hpp"

namespace runtime {
namespace {

TEST(RunBlocking, ResultComesBackOffTheWorkerThreads) {
  auto result = block_on([]() -> Task<std::expected<std::thread::id, BlockingFailed>> {
    co_return co_await run_blocking([] { return std::this_thread::get_id(); });
  }());
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(*result, std::this_thread::get_id());
}

TEST(RunBlocking, ThrowingJobAndDroppedJobFailWithTheirText) {
  auto thrown = block_on([]() -> Task<std::expected<int, BlockingFailed>> {
    co_return co_await run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
  }());
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error().message, "background task failed");

  // The task runs on a local context, so that the job is known to be queued on the stopped
  // pool before the pool goes away.
  boost::asio::io_context context;
  auto pool = std::make_unique<boost::asio::thread_pool>(1);
  pool->stop();
  pool->join();
  std::string outcome;
  boost::asio::co_spawn(
      context,
      [](boost::asio::thread_pool& p, std::string& out) -> Task<void> {
        auto r = co_await run_blocking(p, [] { return 1; });
        out = r ? std::string("ran") : r.error().message;
      }(*pool, outcome),
      boost::asio::detached);
  context.poll();
  EXPECT_EQ(outcome, "");
  pool.reset();  // destroys the job that never ran
  context.run();
  EXPECT_EQ(outcome, "background task failed");
}

TEST(RunBlocking, VoidJobs) {
  int value = 0;
  auto result = block_on([](int& v) -> Task<std::expected<void, BlockingFailed>> {
    co_return co_await run_blocking([&v] { v = 42; });
  }(value));
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(value, 42);
}

}  // namespace
}  // namespace runtime
