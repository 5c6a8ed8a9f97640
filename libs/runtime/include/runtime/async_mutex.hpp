// An asynchronous mutual-exclusion lock for tasks, granted in first-come order. lock() is
// abortable; the lock is an RAII value that unlocks when dropped.
#pragma once

#include <cstddef>
#include <optional>

#include "runtime/semaphore.hpp"
#include "runtime/task.hpp"

namespace runtime {

class AsyncMutexLock {
 public:
  AsyncMutexLock(AsyncMutexLock&&) noexcept = default;
  AsyncMutexLock& operator=(AsyncMutexLock&&) noexcept = default;
  void unlock() noexcept { permit_.release(); }

 private:
  friend class AsyncMutex;
  explicit AsyncMutexLock(SemaphorePermit permit) : permit_(std::move(permit)) {}
  SemaphorePermit permit_;
};

class AsyncMutex {
 public:
  AsyncMutex() = default;
  std::optional<AsyncMutexLock> try_lock() {
    auto permit = slot_.try_acquire();
    if (!permit) return std::nullopt;
    return AsyncMutexLock(std::move(*permit));
  }
  Task<AsyncMutexLock> lock() { co_return AsyncMutexLock(co_await slot_.acquire()); }
  bool is_locked() const { return slot_.available() == 0; }
  // How many tasks are queued in lock() now.
  std::size_t waiting() const { return slot_.waiting(); }

 private:
  Semaphore slot_{1};
};

}  // namespace runtime
