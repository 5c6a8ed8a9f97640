// Internal: libcurl's multi interface on an Asio strand (Engine), and one request's easy
// handle with the state its reader and the engine share (Transfer).
//
// All curl calls of an engine run on its strand. The reader of a transfer runs on its own
// task; the two meet under Transfer::mutex_.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "runtime/detail/wakeup.hpp"
#include "runtime/http_client.hpp"

namespace runtime::detail {

// Receive buffer per transfer, for throughput on fast links.
inline constexpr long RECEIVE_BUFFER_SIZE = 512 * 1024;
// Body bytes queued for a reader before the transfer pauses; it resumes below half of it.
inline constexpr std::size_t QUEUE_HIGH_WATER = 2 * 1024 * 1024;

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  static std::shared_ptr<Engine> create(boost::asio::any_io_executor strand);
  ~Engine();

  // Callable from any thread; the work happens on the strand.
  void start(std::shared_ptr<Transfer> transfer);
  void abandon(std::shared_ptr<Transfer> transfer);
  void resume(std::shared_ptr<Transfer> transfer);

  // Transfers that exist on this engine, from their creation to their end.
  std::size_t load() const noexcept { return load_.load(std::memory_order_relaxed); }
  void add_load() noexcept { load_.fetch_add(1, std::memory_order_relaxed); }
  void remove_load() noexcept { load_.fetch_sub(1, std::memory_order_relaxed); }

 private:
  struct Watch;
  enum class Direction { read, write };

  explicit Engine(boost::asio::any_io_executor strand);
  static int on_socket(CURL* easy, curl_socket_t fd, int what, void* engine, void* watch);
  static int on_timer(CURLM* multi, long timeout_ms, void* engine);
  void arm(const std::shared_ptr<Watch>& watch);
  void wait_for(const std::shared_ptr<Watch>& watch, Direction direction);
  void on_ready(const std::shared_ptr<Watch>& watch, Direction direction);
  void act(curl_socket_t fd, int flags);
  void collect_done();

  boost::asio::any_io_executor strand_;
  CURLM* multi_ = nullptr;
  boost::asio::steady_timer timer_;
  std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;
  std::atomic<std::size_t> load_{0};
};

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(std::shared_ptr<Engine> engine, const HttpOptions& options);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Builds the easy handle; an error when the request cannot be expressed.
  std::optional<HttpError> configure(const HttpOptions& options, HttpRequest request);
  CURL* easy() const { return easy_; }
  Engine& engine() { return *engine_; }

  // Engine side, on its strand.
  void finish(CURLcode code);
  void abandoned_by_engine();

  // Reader side.
  Task<std::optional<HttpError>> wait_head();
  Task<BodyRead> read(std::span<std::uint8_t> into);
  Task<std::expected<std::optional<std::vector<std::uint8_t>>, HttpError>> next_chunk();
  Task<BodyDrained> drain_to(const BodySink& sink);
  void resume_sink();
  void abandon();

  // The head; fixed once wait_head() has answered without error.
  int status = 0;
  std::string reason;
  HttpHeaders headers;
  std::optional<std::uint64_t> content_length;
  std::string effective_url;

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  static CURLcode on_ssl_context(CURL* easy, void* ssl_context, void* self);
  void complete_head_locked();
  std::size_t drain_locked(std::span<std::uint8_t> into);
  bool take_resume_locked();
  BodyDrained drained_locked() const;
  std::shared_ptr<Wakeup> take_waiter_locked();
  // Release queued pieces, wiped first for a sensitive request.
  void pop_front_locked();
  void clear_queue_locked();

  std::shared_ptr<Engine> engine_;
  bool follow_redirects_;
  bool https_redirects_only_;
  bool decodes_;
  std::string extra_ca_file_;
  bool sensitive_ = false;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  std::string body_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  std::mutex mutex_;
  bool head_done_ = false;
  bool finished_ = false;
  bool paused_ = false;
  bool abandoned_ = false;
  std::optional<HttpError> error_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t front_offset_ = 0;  // bytes of queue_.front() already handed out
  std::size_t queued_ = 0;        // bytes in queue_ not yet handed out
  std::span<std::uint8_t> target_;  // a waiting reader's buffer, filled directly
  std::size_t target_filled_ = 0;
  std::shared_ptr<Wakeup> waiter_;
  // While a reader drains the body into a sink: the sink, called under mutex_ so that an
  // abort (which takes mutex_) waits for a running call and then stops further ones.
  const BodySink* sink_ = nullptr;
  std::uint64_t sunk_ = 0;
  std::error_code sink_error_;
};

HttpError make_http_error(CURLcode code, const char* detail);

}  // namespace runtime::detail
