// The context thread: the application context is built on a thread of its own with an 8 MiB
// stack (the build fills large tables) while the main thread waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace kelvoran {

inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;

// Runs `job` on a new thread with `stack_size` bytes of stack and waits for it. Both failures
// end the process, since the program cannot start without its context:
// - the thread cannot be created: "unable to create thread with 8MiB stack" on standard error,
//   exit status 101;
// - `job` throws: one line on standard error saying the generated application context panicked
//   during its creation, exit status 101.
void run_on_context_thread(const std::function<void()>& job,
                           std::size_t stack_size = CONTEXT_THREAD_STACK_SIZE);

inline constexpr int CONTEXT_FAILURE_EXIT_STATUS = 101;
inline constexpr std::string_view CONTEXT_THREAD_NAME = "build-context";

}  // namespace kelvoran
