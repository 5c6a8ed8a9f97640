// A counting semaphore for tasks: try_acquire() never waits, acquire() waits in first-come
// order and is abortable. A permit is an RAII value; dropping it gives the permit back.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/task.hpp"

namespace runtime {

namespace detail {
struct PermitWaiter;
}

class Semaphore;

class SemaphorePermit {
 public:
  SemaphorePermit(SemaphorePermit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  SemaphorePermit& operator=(SemaphorePermit&& other) noexcept;
  SemaphorePermit(const SemaphorePermit&) = delete;
  SemaphorePermit& operator=(const SemaphorePermit&) = delete;
  ~SemaphorePermit() { release(); }

  void release() noexcept;

 private:
  friend class Semaphore;
  explicit SemaphorePermit(Semaphore* owner) noexcept : owner_(owner) {}
  Semaphore* owner_;
};

class Semaphore {
 public:
  explicit Semaphore(std::size_t permits) : available_(permits) {}
  // Every permit and every waiter must be gone before the semaphore.
  ~Semaphore() = default;
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // A permit when one is free and nobody waits for one; otherwise nothing.
  std::optional<SemaphorePermit> try_acquire();
  // Waits behind earlier waiters. Abortable; an aborted wait takes no permit.
  Task<SemaphorePermit> acquire();

  std::size_t available() const;
  // How many tasks are queued in acquire() now.
  std::size_t waiting() const;

 private:
  friend class SemaphorePermit;
  void give_back() noexcept;

  mutable std::mutex mutex_;
  std::size_t available_;
  std::deque<std::shared_ptr<detail::PermitWaiter>> waiters_;
};

}  // namespace runtime
