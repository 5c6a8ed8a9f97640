// A plain-HTTP/1.1 server on 127.0.0.1 for the client's tests: each request goes to a
// handler that writes whatever raw bytes the case needs, may stall, and can see the client
// go away. One thread per connection; keep-alive until the handler or the client closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace runtime::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Names match without regard to case and the first match wins. An absent header and one with an
  // empty value both give "", so use has_header to tell them apart.
  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return value;
    }
    return {};
  }
  bool has_header(std::string_view name) const {
    for (const auto& [key, value] : headers)
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return true;
    return false;
  }
};

// Handed to the handler for the whole life of one connection, so written() and closing() carry
// over from one keep-alive request to the next. It does not own the descriptor; serve() closes it.
class ServerConnection {
 public:
  explicit ServerConnection(int fd) : fd_(fd) {}
  // Writes everything; false when the client has gone.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client
      // into an error return; without it SIGPIPE would end the test process.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      // Counts what the kernel accepted, which can be more than the client has read.
      written_ += static_cast<std::size_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Blocks until the client closes the connection (true) or the limit passes (false).
  bool wait_client_gone(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    char byte;
    while (std::chrono::steady_clock::now() < end) {
      // The 20 ms slices let the loop look at the deadline again while the connection is silent.
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        // Peeking leaves bytes of a following request in the socket for read_request. Since those
        // bytes keep poll ready, the short sleep below stops the loop from spinning.
        ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK);
        if (n <= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return false;
  }
  // Takes effect once the handler returns: serve() then leaves its loop instead of reading another
  // request.
  void close_after() { close_ = true; }
  bool closing() const { return close_; }
  std::size_t written() const { return written_; }

 private:
  int fd_;
  bool close_ = false;
  std::atomic<std::size_t> written_{0};
};

// The acceptor thread starts one serve() thread per connection, and each of them calls the one
// shared handler without holding the mutex. Handlers can therefore run at the same time, and
// whatever they capture must outlive the server and be guarded by the test.
class ScriptedHttpServer {
 public:
  using Handler = std::function<void(const ReceivedRequest&, ServerConnection&)>;

  explicit ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, so the kernel picks a free one; getsockname below reads it back for url().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0)
      throw std::runtime_error("test server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and every member the thread uses is constructed.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~ScriptedHttpServer() {
    // Set before the shutdown that wakes the blocked accept, so that the loop ends.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Once the acceptor has ended, nothing adds to open_ or connections_ any more.
    acceptor_.join();
    {
      // Shutting the sockets down wakes threads waiting in recv or poll. The lock must be released
      // before the joins, because serve() takes it on its way out.
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : connections_) t.join();
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int port() const { return port_; }
  std::vector<ReceivedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections_accepted() const { return accepted_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      ++accepted_;
      // Held until both lists are updated, so serve() cannot remove the descriptor before it has
      // been added.
      std::lock_guard lock(mutex_);
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    // Lives as long as the connection: bytes received beyond one request are the start of the
    // next.
    std::string buffer;
    ServerConnection connection(fd);
    for (;;) {
      ReceivedRequest request;
      if (!read_request(fd, buffer, request)) break;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the handler answers, so a test that has seen the answer also finds the
        // request in requests().
        requests_.push_back(request);
      }
      handler_(request, connection);
      if (connection.closing()) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    // Removal and close share one lock, so the destructor never shuts down a descriptor number
    // that has been closed and reused.
    std::erase(open_, fd);
    ::close(fd);
  }

  static bool read_request(int fd, std::string& buffer, ReceivedRequest& request) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!receive(fd, buffer)) return false;
    }
    std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    auto space1 = first.find(' ');
    auto space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4,
    // "/a".
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    std::size_t position = line_end == std::string::npos ? head.size() : line_end + 2;
    while (position < head.size()) {
      std::size_t next = head.find("\r\n", position);
      // The last header line has no CRLF of its own, as head was cut before the blank line.
      if (next == std::string::npos) next = head.size();
      std::string line = head.substr(position, next - position);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
      }
      position = next + 2;
    }
    std::size_t body_length = 0;
    // Without a Content-Length the body is empty and any bytes left stay in the buffer.
    if (auto length = request.header("content-length"); !length.empty()) body_length = std::stoul(length);
    while (buffer.size() < body_length)
      if (!receive(fd, buffer)) return false;
    request.body = buffer.substr(0, body_length);
    buffer.erase(0, body_length);
    return true;
  }

  static bool receive(int fd, std::string& buffer) {
    char chunk[16384];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<int> open_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace runtime::testing
