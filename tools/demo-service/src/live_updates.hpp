// The live-update WebSocket at "/ws": every open socket can be sent a message from the
// control paths; a "ping" is answered "pong" unless the server has been told to be silent;
// item subscriptions ({"command": {"job": {"id": N}}}) are remembered per socket; messages
// received are logged as requests with the method "WS".
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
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
  std::atomic<bool> closed{false};  // also read by the control paths
  bool drop = false;  // cut the connection without a closing handshake

  // What the socket subscribed to; read by the control paths from their own threads.
  mutable std::mutex subscriptions_mutex;
  std::set<std::int64_t> jobs;
  std::set<std::string> commands;  // named subscriptions ("plex") and keys of the others
};

// What one open socket subscribed to, as the control paths report it.
struct LiveSessionView {
  std::vector<std::int64_t> jobs;
  std::vector<std::string> commands;
};

class LiveUpdates {
 public:
  void add(const std::shared_ptr<LiveSession>& session);
  // Queues the text on every open socket; answers how many there were.
  std::size_t broadcast(const std::string& text);
  // Queues the text on the sockets that subscribed to the item; answers how many.
  std::size_t send_to_job(std::int64_t job_id, const std::string& text);
  // Cuts every open socket; answers how many there were.
  std::size_t drop_all();
  std::vector<LiveSessionView> sessions();

  // A silent server reads pings and answers none, as a stuck one would.
  void set_silent(bool silent) { silent_ = silent; }
  bool silent() const { return silent_; }

 private:
  std::vector<std::shared_ptr<LiveSession>> open_sessions();
  std::atomic<bool> silent_{false};
  std::mutex mutex_;
  std::vector<std::weak_ptr<LiveSession>> sessions_;
};

// Runs an upgraded connection until either side closes it.
boost::asio::awaitable<void> serve_live_updates(
    ServiceState& state, TlsStream& stream,
    const boost::beast::http::request<boost::beast::http::string_body>& upgrade);

}  // namespace demo_service
