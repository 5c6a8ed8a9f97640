// The one HTTP client of the program: libcurl's multi interface driven by the runtime's
// reactor, one easy handle per request. A client is cheap to share and safe to use from many
// tasks at once. send() gives the response head as soon as it is in; the body is then read
// as a stream, and a slow reader pauses the transfer, so memory stays bounded. Every wait is
// abortable; dropping a response ends its transfer. Errors are values carrying curl's
// description of the failure (never the URL).
//
// Note for callers: g++ 12 destroys a braced temporary twice when it sits inside a co_await
// expression (`co_await client.send({.url = u})` crashes). Build the request in a named
// variable and move it in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/task.hpp"

namespace runtime {

// `https_only` follows redirects only to https addresses; one to anything else fails with
// CURLE_UNSUPPORTED_PROTOCOL.
enum class Redirects { follow, https_only, none };

struct HttpOptions {
  Redirects redirects = Redirects::follow;
  std::optional<std::chrono::milliseconds> connect_timeout{};  // none: curl's default
  // What to offer as Accept-Encoding when a request says nothing: none offers every decoder
  // curl has (gzip, deflate, br, zstd) and decodes the answer.
  std::optional<std::string> accept_encoding{};
  // A PEM file of CA certificates trusted beside the system store (test and demo builds).
  std::string extra_ca_file{};
  std::string user_agent{};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::string> body{};
  // Total time-out: connecting, sending, the answer and reading its body.
  std::optional<std::chrono::milliseconds> timeout{};
  // Overrides the client's Accept-Encoding for this request, e.g. "identity".
  std::optional<std::string> accept_encoding{};
  // The answer's body holds secrets: body pieces the engine keeps for the reader are wiped
  // before their memory is given back.
  bool sensitive = false;
};

struct HttpError {
  int curl_code = 0;     // the CURLcode
  bool timed_out = false;
  std::string message{};  // curl's description, without the URL
  // The address, or one a redirect led to, has a scheme the client does not fetch.
  bool scheme_refused = false;
};

// Response headers in the order received; names compare without regard to case.
class HttpHeaders {
 public:
  using Entry = std::pair<std::string, std::string>;
  void add(std::string name, std::string value);
  void clear() { entries_.clear(); }
  // The first value of the header, if present.
  std::optional<std::string_view> get(std::string_view name) const;
  std::vector<std::string_view> get_all(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

namespace detail {
class Transfer;
class Engine;
}  // namespace detail

// The result of filling a caller's buffer from the body: `size` bytes were placed. Without an
// error, a size below the buffer's means the body has ended.
struct BodyRead {
  std::size_t size = 0;
  std::optional<HttpError> error{};
};

// Takes each piece of a body as it arrives, in order, on the thread that received it, while
// the piece is still in that thread's cache. A returned error ends the transfer: no further
// piece comes. body_paused() instead takes nothing and pauses the body: the same piece comes
// again after HttpResponse::resume_body(). Pieces that came in before drain_to (at most
// QUEUE_HIGH_WATER and one piece, see the engine) must be taken; a pause there ends the body
// like an error.
using BodySink = std::function<std::error_code(std::span<const std::uint8_t>)>;

// A sink's answer meaning "not now": the piece is refused for the moment and the body pauses.
const std::error_code& body_paused();

// How a body handed to a sink ended: `bytes` went to the sink; `error` when the transfer
// failed; `sink_error` when the sink refused a piece (and then no `error`).
struct BodyDrained {
  std::uint64_t bytes = 0;
  std::optional<HttpError> error{};
  std::error_code sink_error{};
};

class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();  // abandons what is left of the transfer

  int status() const;
  const std::string& reason() const;  // the reason phrase, empty when none was sent
  const HttpHeaders& headers() const;
  // The exact body length when the answer states it and the body is not decoded.
  std::optional<std::uint64_t> content_length() const;
  const std::string& effective_url() const;

  // The next piece of the body as it arrived; nothing at the end of the body.
  Task<std::expected<std::optional<std::vector<std::uint8_t>>, HttpError>> next_chunk();
  // Fills `into` from the body until it is full or the body ends.
  Task<BodyRead> read(std::span<std::uint8_t> into);
  // Hands the rest of the body to `sink` until it ends; bytes that came in before go first.
  // `sink` must outlive the wait. It is never called again once this returns, also when the
  // wait ends by an abort.
  Task<BodyDrained> drain_to(const BodySink& sink);
  // Ends a pause a sink asked for with body_paused(); from any thread, also when not paused.
  void resume_body();
  // The whole body, or an error when it fails or exceeds `limit` bytes (message "body too
  // large").
  Task<std::expected<std::string, HttpError>> read_all(std::size_t limit);

 private:
  friend class HttpClient;
  explicit HttpResponse(std::shared_ptr<detail::Transfer> transfer);
  std::shared_ptr<detail::Transfer> transfer_;
};

class HttpClient {
 public:
  // Fails only when curl cannot be set up.
  static std::expected<HttpClient, HttpError> create(HttpOptions options = {});

  // Ends when the response head (status and headers) is in, or the request failed.
  Task<std::expected<HttpResponse, HttpError>> send(HttpRequest request) const;

  const HttpOptions& options() const;

 private:
  struct Shared;
  explicit HttpClient(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace runtime
