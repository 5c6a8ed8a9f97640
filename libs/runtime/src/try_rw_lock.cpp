/*
 * A reader-writer lock that never waits: an attempt either returns a hold at once or nothing. Any
 * number of readers may share it, while a writer needs it empty. Each hold clears its owner
 * pointer on release, so releasing twice gives back only once.
 */
#include "runtime/try_rw_lock.hpp"

namespace runtime {

ReadHold& ReadHold::operator=(ReadHold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void ReadHold::release() noexcept {
  auto* owner = std::exchange(owner_, nullptr);
  if (!owner) return;
  std::lock_guard lock(owner->mutex_);
  --owner->readers_;
}

WriteHold& WriteHold::operator=(WriteHold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void WriteHold::release() noexcept {
  auto* owner = std::exchange(owner_, nullptr);
  if (!owner) return;
  std::lock_guard lock(owner->mutex_);
  owner->writer_ = false;
}

std::optional<ReadHold> TryRwLock::try_read() {
  std::lock_guard lock(mutex_);
  if (writer_) return std::nullopt;
  ++readers_;
  return ReadHold(this);
}

std::optional<WriteHold> TryRwLock::try_write() {
  std::lock_guard lock(mutex_);
  // One remaining reader is enough to refuse, even if it belongs to the caller.
  if (writer_ || readers_ != 0) return std::nullopt;
  writer_ = true;
  return WriteHold(this);
}

}  // namespace runtime
