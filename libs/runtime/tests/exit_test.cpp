// Exiting the process while tasks still run: the runtime's threads stop before the exit
// handlers of libraries set up earlier (the TLS library's clean-up among them) run, so no task
// step overlaps that clean-up.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include "runtime/runtime.hpp"

namespace runtime {
namespace {

std::atomic<bool> library_cleaned_up{false};
std::atomic<bool> task_running{false};

void keep_busy(boost::asio::any_io_executor strand) {
  task_running = true;
  if (library_cleaned_up) ::_exit(3);  // a task step after the clean-up began
  boost::asio::post(strand, [strand] { keep_busy(strand); });
}

TEST(RuntimeExit, WorkersStopBeforeEarlierExitHandlersRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          library_cleaned_up = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a clean-up takes a while
        });
        for (int i = 0; i < 4; ++i) {
          auto strand = Runtime::global().make_strand();
          boost::asio::post(strand, [strand] { keep_busy(strand); });
          auto network = Runtime::global().make_network_strand();
          boost::asio::post(network, [network] { keep_busy(network); });
        }
        while (!task_running) {
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace runtime
