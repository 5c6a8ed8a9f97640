#include "context_thread.hpp"

#include <pthread.h>

#include <cstddef>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using kelvoran::run_on_context_thread;

TEST(ContextThread, RunsTheJobOnItsOwnThreadWithAnEightMebibyteStack) {
  std::thread::id job_thread;
  std::size_t stack = 0;
  char name[16] = {};
  run_on_context_thread([&] {
    job_thread = std::this_thread::get_id();
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  EXPECT_NE(job_thread, std::this_thread::get_id());
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "build-context");
}

TEST(ContextThreadDeathTest, AJobThatThrowsEndsTheProcessWithStatus101AndOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_on_context_thread([] { throw std::runtime_error("bad constant\nsecond line"); }),
              testing::ExitedWithCode(101),
              "^the generated application context panicked during its creation: bad constant "
              "second line\n$");
}

TEST(ContextThreadDeathTest, AThreadThatCannotBeCreatedStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  bool ran = false;
  // No system grants a stack this large.
  EXPECT_EXIT(run_on_context_thread([&] { ran = true; }, std::size_t{1} << 60),
              testing::ExitedWithCode(101), "^unable to create thread with 8MiB stack");
  EXPECT_FALSE(ran);
}

}  // namespace
