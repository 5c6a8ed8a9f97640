/*
 * Runs a job on a thread of its own, with a stack size picked by the caller, and blocks until it
 * ends. An exception is caught on that thread, carried back as text in a ContextJob and reported
 * by the waiting caller, which then ends the process. Failing to create the thread ends the
 * process too.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace kelvoran {
namespace {

struct ContextJob {
  const std::function<void()>* job = nullptr;
  std::optional<std::string> panic;  // what the job threw, if it threw
};

void* context_thread_main(void* raw) {
  auto& work = *static_cast<ContextJob*>(raw);
  pthread_setname_np(pthread_self(), std::string(CONTEXT_THREAD_NAME).c_str());
  try {
    (*work.job)();
  } catch (const std::exception& error) {
    work.panic = error.what();
  } catch (...) {
    work.panic = "unknown error";
  }
  return nullptr;
}

[[noreturn]] void stop(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::exit(CONTEXT_FAILURE_EXIT_STATUS);
}

}  // namespace

void run_on_context_thread(const std::function<void()>& job, std::size_t stack_size) {
  ContextJob work{.job = &job, .panic = std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int failed = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  // pthread functions return the error code instead of setting errno, so it goes straight to
  // strerror below.
  if (failed == 0) failed = pthread_create(&thread, &attributes, context_thread_main, &work);
  pthread_attr_destroy(&attributes);
  if (failed != 0)
    stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(failed));

  // The new thread writes into work on this stack frame, so the join must come before panic is
  // read and before this function returns.
  pthread_join(thread, nullptr);
  if (work.panic) {
    // Newlines in the error would break the one-line promise.
    std::string reason = *work.panic;
    for (char& c : reason)
      if (c == '\n' || c == '\r') c = ' ';
    stop("the generated application context panicked during its creation: " + reason);
  }
}

}  // namespace kelvoran
