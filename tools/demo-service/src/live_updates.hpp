// The live-update WebSocket at "/ws": every open socket can be sent a message from the
// control paths; a "ping" is answered "pong"; messages received are logged as requests with
// the method "WS".
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "tls_stream.hpp"

namespace demo_service {

struct ServiceState;

// One open socket; touched only on its connection's strand.
struct LiveSession {
  explicit LiveSession(const boost::asio::any_io_executor& executor);
  boost::asio::any_io_executor executor;
  std::deque<std::string> outbox;
  boost::asio::steady_timer wake;
  boost::asio::steady_timer writer_done;
  bool closed = false;
};

class LiveUpdates {
 public:
  void add(const std::shared_ptr<LiveSession>& session);
  // Queues the text on every open socket; answers how many there were.
  std::size_t broadcast(const std::string& text);

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<LiveSession>> sessions_;
};

// Runs an upgraded connection until either side closes it.
boost::asio::awaitable<void> serve_live_updates(
    ServiceState& state, TlsStream& stream,
    const boost::beast::http::request<boost::beast::http::string_body>& upgrade);

}  // namespace demo_service
