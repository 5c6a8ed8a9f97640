/*
 * One background thread runs everything on the network side: a loop accepts connections and starts
 * a coroutine for each, which reads a request, records it, asks the handler and writes the reply.
 * The test thread meanwhile reads the record or blocks until a count is reached. The record and
 * the count of abandoned answers are the state both threads share, guarded by one mutex and
 * announced through one condition variable.
 */
#pragma once

// A small scripted HTTP/1.1 server on 127.0.0.1 for the bridge's tests: each request is
// answered by the test's handler, with the body sent in pieces (chunked when more than one),
// and answers can hang before the head or after some of the body until the client leaves.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_http {

namespace asio = boost::asio;
namespace http = boost::beast::http;

struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Gives the first match, ignoring case as HTTP header names require. A missing header and an
  // empty one both give "", so use has_header to tell them apart.
  std::string header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (boost::beast::iequals(n, name)) return v;
    }
    return {};
  }
  bool has_header(std::string_view name) const {
    for (const auto& h : headers) {
      if (boost::beast::iequals(h.first, name)) return true;
    }
    return false;
  }
};

struct Reply {
  unsigned status = 200;
  std::string reason;  // empty: Beast's standard phrase
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> pieces;
  bool hang_before_head = false;
  bool hang_after_pieces = false;  // send the head and the pieces, then wait for the peer to leave
};

class Server {
 public:
  using Handler = std::function<Reply(const Request&)>;

  // Port 0 lets the system pick a free port. The acceptor already listens once it is constructed,
  // so origin() is valid and clients can connect as soon as the constructor returns.
  explicit Server(Handler handler)
      : handler_(std::move(handler)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    // Queued before run() starts, because run() returns at once when the context has no work.
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  // Stopping makes run() return even while sessions hang. The join must finish before the members
  // go, since the thread uses them.
  ~Server() {
    io_.stop();
    thread_.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

  // Returns a copy made under the lock, so the caller can index it while further requests arrive.
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Waits until `n` requests have arrived.
  void wait_for_requests(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return requests_.size() >= n; });
  }
  // Waits until `n` hanging answers have seen their client leave.
  void wait_for_abandoned(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ >= n; });
  }

 private:
  // Each connection gets its own coroutine, so a hanging answer does not hold up the others. A
  // handler that blocks would, because all of them share one thread.
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(io_, session(std::move(socket)), asio::detached);
    }
  }

  // Returns when the client closes the connection (or sends anything more).
  static asio::awaitable<void> until_peer_leaves(asio::ip::tcp::socket& socket) {
    char byte;
    boost::system::error_code ec;
    // The error goes into ec instead of being thrown, and is ignored because any outcome ends the
    // wait.
    co_await socket.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
  }

  asio::awaitable<void> session(asio::ip::tcp::socket socket) {
    // Lives across the loop because a read may take in bytes of the next request, which the next
    // round then needs.
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      boost::system::error_code ec;
      co_await http::async_read(socket, buffer, req, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      Request seen{std::string(req.method_string()), std::string(req.target()), {}, req.body()};
      for (const auto& f : req) seen.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      {
        // Recorded before the handler runs, so waiters see a request even if its answer hangs. The
        // lock ends with this block and is never held across a co_await or the handler.
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
      }
      changed_.notify_all();
      Reply reply = handler_(seen);

      if (reply.hang_before_head) {
        co_await until_peer_leaves(socket);
        note_abandoned();
        co_return;
      }
      http::response<http::empty_body> head{static_cast<http::status>(reply.status), 11};
      if (!reply.reason.empty()) head.reason(reply.reason);
      for (const auto& [n, v] : reply.headers) head.insert(n, v);
      // Two pieces are sent chunked, a single piece "abc" with Content-Length 3, and none with 0.
      // A body that hangs has to be chunked too, or the client could take it as complete.
      bool chunked = reply.pieces.size() > 1 || reply.hang_after_pieces;
      if (chunked) {
        head.chunked(true);
      } else {
        head.content_length(reply.pieces.empty() ? 0 : reply.pieces[0].size());
      }
      // Only the head goes through the serializer; the body is written by hand below to keep the
      // pieces separate.
      http::response_serializer<http::empty_body> serializer{head};
      co_await http::async_write_header(socket, serializer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      for (const auto& piece : reply.pieces) {
        if (chunked) {
          // Pieces must not be empty here, since a chunk of size zero marks the end of a chunked
          // body.
          co_await asio::async_write(socket, http::make_chunk(asio::buffer(piece)),
                                     asio::redirect_error(asio::use_awaitable, ec));
        } else {
          co_await asio::async_write(socket, asio::buffer(piece), asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec) co_return;
      }
      if (reply.hang_after_pieces) {
        // No last chunk has been sent at this point, so the client still expects more body.
        co_await until_peer_leaves(socket);
        note_abandoned();
        co_return;
      }
      if (chunked) {
        co_await asio::async_write(socket, http::make_chunk_last(), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
      }
    }
  }

  void note_abandoned() {
    {
      std::lock_guard lock(mutex_);
      ++abandoned_;
    }
    changed_.notify_all();
  }

  Handler handler_;
  // Declared before acceptor_, which is constructed from it.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  std::size_t abandoned_ = 0;
};

}  // namespace test_http
