// Writes a body to its file off the network thread. The body sink only copies each piece into
// a small bounded queue of buffers; one job at a time on the blocking pool writes the queued
// buffers in order, so a slow disk holds up this body alone. With the queue full the sink
// pauses the body until a buffer is written. The first failed write ends the writing: nothing
// queued after it reaches the file, and the sink refuses the next piece with that error.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "runtime/task.hpp"

namespace app_downloader {

// Bytes per buffer and buffers per body: at most 4 MiB of a body waits for the disk.
inline constexpr std::size_t BODY_BUFFER_SIZE = 1024 * 1024;
inline constexpr std::size_t BODY_BUFFERS = 4;

class BodyWriter {
 public:
  using Write = std::function<std::error_code(int fd, std::span<const std::uint8_t> bytes)>;
  // Called on the pool after each write with the bytes written so far; never two at once.
  using Written = std::function<void(std::uint64_t total)>;

  BodyWriter(int fd, Write write, Written written, boost::asio::thread_pool& pool);
  BodyWriter(const BodyWriter&) = delete;
  BodyWriter& operator=(const BodyWriter&) = delete;

  // The body sink, on the network thread: runtime::body_paused() when the queue has no room
  // for the piece, the write error once one happened.
  std::error_code take(std::span<const std::uint8_t> bytes);
  // How a paused body is resumed once a buffer is free (HttpResponse::resume_body).
  void on_room(std::function<void()> resume);

  // The writing uses `written` and the resume until it is joined by one of these two, so the
  // owner awaits one before what they reach goes, with aborts held off
  // (this_coro::throw_if_cancelled(false)): an aborted task would throw at the co_await and
  // leave the writing running. Neither wait is abortable once begun.
  // Writes what is left and waits for the writing to end: the first write error, if any.
  runtime::Task<std::error_code> finish();
  // Drops what is queued and waits for a running write (after an abort or a failed body).
  runtime::Task<void> stop();

 private:
  struct State;
  static void write_queued(const std::shared_ptr<State>& state);
  void start_writing_locked(std::unique_lock<std::mutex>& lock);

  std::shared_ptr<State> state_;
  boost::asio::thread_pool& pool_;
};

}  // namespace app_downloader
