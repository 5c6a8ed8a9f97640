// A reader-writer lock that never waits: try_read() and try_write() give an RAII hold or
// nothing. Many readers or one writer at a time.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

namespace runtime {

class TryRwLock;

class ReadHold {
 public:
  ReadHold(ReadHold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  ReadHold& operator=(ReadHold&& other) noexcept;
  ~ReadHold() { release(); }
  void release() noexcept;

 private:
  friend class TryRwLock;
  explicit ReadHold(TryRwLock* owner) noexcept : owner_(owner) {}
  TryRwLock* owner_;
};

class WriteHold {
 public:
  WriteHold(WriteHold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  WriteHold& operator=(WriteHold&& other) noexcept;
  ~WriteHold() { release(); }
  void release() noexcept;

 private:
  friend class TryRwLock;
  explicit WriteHold(TryRwLock* owner) noexcept : owner_(owner) {}
  TryRwLock* owner_;
};

class TryRwLock {
 public:
  std::optional<ReadHold> try_read();
  std::optional<WriteHold> try_write();

 private:
  friend class ReadHold;
  friend class WriteHold;
  std::mutex mutex_;
  std::size_t readers_ = 0;
  bool writer_ = false;
};

}  // namespace runtime
