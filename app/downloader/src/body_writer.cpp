#include "app_downloader/body_writer.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <boost/asio/post.hpp>

#include "runtime/http_client.hpp"
#include "runtime/runtime.hpp"

namespace app_downloader {
namespace {

// A writer with nothing queued waits this long for a piece to fill its buffer to WRITE_AT_LEAST
// before it writes what it has: a fast body goes to disk in large writes with one wake-up per
// write, a stalled one still reaches the file at once.
constexpr std::chrono::milliseconds LINGER{2};
constexpr std::size_t WRITE_AT_LEAST = 256 * 1024;

}  // namespace

struct BodyWriter::State {
  int fd;
  Write write;
  Written written;

  std::mutex mutex;
  std::condition_variable idle;  // the writing has ended
  std::condition_variable more;  // a lingering writer has enough to write, or must stop
  std::vector<std::uint8_t> filling;               // the buffer the sink copies into
  std::deque<std::vector<std::uint8_t>> full;      // waiting for the disk, in body order
  std::vector<std::vector<std::uint8_t>> spare;    // written, kept for reuse
  std::size_t buffers = 0;                         // made so far, at most BODY_BUFFERS
  bool writing = false;                            // a pool job is at work
  bool paused = false;                             // the sink refused a piece for want of room
  bool lingering = false;                          // the writer waits a moment for more
  bool stopped = false;
  bool finishing = false;
  std::error_code error;
  std::uint64_t total = 0;
  std::function<void()> resume;

  std::size_t room_locked() const {
    const std::size_t open = filling.capacity() == 0 ? 0 : BODY_BUFFER_SIZE - filling.size();
    return open + (spare.size() + (BODY_BUFFERS - buffers)) * BODY_BUFFER_SIZE;
  }
  void next_buffer_locked() {
    if (!spare.empty()) {
      filling = std::move(spare.back());
      spare.pop_back();
    } else {
      filling.reserve(BODY_BUFFER_SIZE);
      ++buffers;
    }
  }
  // A partly filled buffer goes to the disk as soon as the disk is free: a slow body is
  // written as it comes, a fast one in whole buffers.
  void queue_filling_locked() {
    if (!filling.empty()) {
      full.push_back(std::move(filling));
      filling = {};
    }
  }
  bool worth_writing_locked() const {
    return !full.empty() || filling.size() >= WRITE_AT_LEAST || stopped || finishing || error;
  }
  std::function<void()> take_resume_locked() {
    if (!paused) return {};
    paused = false;
    return resume;
  }
  void recycle_locked(std::vector<std::uint8_t> buffer) {
    buffer.clear();
    spare.push_back(std::move(buffer));
  }
  void drop_queue_locked() {
    while (!full.empty()) {
      recycle_locked(std::move(full.front()));
      full.pop_front();
    }
    filling.clear();
  }
};

BodyWriter::BodyWriter(int fd, Write write, Written written, boost::asio::thread_pool& pool)
    : state_(std::make_shared<State>()), pool_(pool) {
  state_->fd = fd;
  state_->write = std::move(write);
  state_->written = std::move(written);
}

void BodyWriter::on_room(std::function<void()> resume) {
  std::lock_guard lock(state_->mutex);
  state_->resume = std::move(resume);
}

std::error_code BodyWriter::take(std::span<const std::uint8_t> bytes) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  if (state.error) return state.error;
  if (state.stopped) return std::make_error_code(std::errc::operation_canceled);
  if (state.room_locked() < bytes.size()) {
    state.paused = true;
    return runtime::body_paused();
  }
  while (!bytes.empty()) {
    if (state.filling.capacity() == 0) state.next_buffer_locked();
    const std::size_t n = std::min(bytes.size(), BODY_BUFFER_SIZE - state.filling.size());
    state.filling.insert(state.filling.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
    if (state.filling.size() == BODY_BUFFER_SIZE) state.queue_filling_locked();
  }
  if (state.writing) {
    if (state.lingering && state.worth_writing_locked()) state.more.notify_one();
    return {};
  }
  start_writing_locked(lock);
  return {};
}

void BodyWriter::start_writing_locked(std::unique_lock<std::mutex>&) {
  State& state = *state_;
  if (state.writing || state.stopped || state.error) return;
  if (state.full.empty() && state.filling.empty()) return;
  state.writing = true;
  boost::asio::post(pool_, [state = state_] { write_queued(state); });
}

void BodyWriter::write_queued(const std::shared_ptr<State>& shared) {
  State& state = *shared;
  std::unique_lock lock(state.mutex);
  for (;;) {
    if (state.full.empty() && !state.stopped && !state.error) {
      if (!state.worth_writing_locked()) {
        state.lingering = true;
        state.more.wait_for(lock, LINGER, [&] { return state.worth_writing_locked(); });
        state.lingering = false;
      }
      if (state.full.empty() && !state.stopped && !state.error) state.queue_filling_locked();
    }
    if (state.full.empty() || state.stopped || state.error) {
      // A paused body resumes also after an error, so that its sink refuses with it. The
      // resume reaches into the caller's response, so it runs before this job says it is done:
      // finish() and stop() return, and the caller goes on, only once nothing here touches it.
      if (auto resume = state.take_resume_locked()) {
        lock.unlock();
        resume();
        lock.lock();
        continue;  // a piece may have come in meanwhile
      }
      state.writing = false;
      state.idle.notify_all();
      return;
    }
    std::vector<std::uint8_t> buffer = std::move(state.full.front());
    state.full.pop_front();
    lock.unlock();
    const std::error_code failed = state.write(state.fd, buffer);
    lock.lock();
    if (failed) {
      state.error = failed;
      state.drop_queue_locked();
    } else {
      state.total += buffer.size();
    }
    state.recycle_locked(std::move(buffer));
    auto resume = state.take_resume_locked();
    const std::uint64_t total = state.total;
    lock.unlock();
    if (resume) resume();
    if (!failed) state.written(total);
    lock.lock();
  }
}

// The jobs of finish() and stop() capture only a reference: this writer outlives their wait,
// and g++ 12 can destroy the captures of a function object handed through a co_await twice
// (a captured shared_ptr would drop one owner too many and free the state under the writer).
runtime::Task<std::error_code> BodyWriter::finish() {
  State* const state = state_.get();
  auto write_rest = [state]() -> std::error_code {
    std::unique_lock lock(state->mutex);
    state->finishing = true;
    state->more.notify_all();
    state->idle.wait(lock, [&] { return !state->writing; });
    // The sink is done: what is left is written here, in order, by this job alone.
    state->queue_filling_locked();
    while (!state->full.empty() && !state->error && !state->stopped) {
      std::vector<std::uint8_t> buffer = std::move(state->full.front());
      state->full.pop_front();
      lock.unlock();
      const std::error_code failed = state->write(state->fd, buffer);
      if (!failed) {
        lock.lock();
        state->total += buffer.size();
        const std::uint64_t total = state->total;
        lock.unlock();
        state->written(total);
      }
      lock.lock();
      if (failed) state->error = failed;
      state->recycle_locked(std::move(buffer));
    }
    state->drop_queue_locked();
    return state->error;
  };
  auto finished = co_await runtime::run_blocking(pool_, write_rest);
  if (!finished) co_return std::make_error_code(std::errc::io_error);
  co_return *finished;
}

runtime::Task<void> BodyWriter::stop() {
  State* const state = state_.get();
  auto drop_and_wait = [state] {
    std::unique_lock lock(state->mutex);
    state->stopped = true;
    state->drop_queue_locked();
    state->more.notify_all();
    state->idle.wait(lock, [&] { return !state->writing; });
  };
  (void)co_await runtime::run_blocking(pool_, drop_and_wait);
}

}  // namespace app_downloader
