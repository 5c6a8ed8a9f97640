/*
 * Moves texts between the control paths and the open WebSockets. Two coroutines on one strand run
 * each session: the reader in serve_live_updates and the writer in write_loop. Calls from other
 * threads leave the outbox alone and post to the session's executor, where queue appends the text
 * and cancels the wake timer so that the writer looks again. The registry holds weak pointers and
 * hands out shared ones, so a session lives while a coroutine or a posted handler needs it.
 */
#include "live_updates.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "service_state.hpp"

namespace demo_service {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

namespace {

// Errors come back as the first tuple element instead of being thrown. The writer relies on this:
// cancelling its timer ends the wait with an error code, which is its normal wake-up.
constexpr auto TOKEN = asio::as_tuple(asio::use_awaitable);
using LiveSocket = websocket::stream<TlsStream&>;

// Must run on the session's strand, since the outbox has no lock. The cancel matters only while
// the writer sleeps; a writer busy sending finds the text on its next round.
void queue(LiveSession& session, std::string text) {
  if (session.closed) return;
  session.outbox.push_back(std::move(text));
  session.wake.cancel();
}

// {"command": {"job": {"id": N}}} subscribes to item N; a text command ("plex") or any other
// keyed one is kept by its name. Anything else is only logged.
void remember_subscription(LiveSession& session, const std::string& text) {
  // With exceptions off, malformed input yields a discarded value, which is not an object and so
  // ends here.
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("command")) return;
  const auto& command = message["command"];
  std::lock_guard lock(session.subscriptions_mutex);
  if (command.is_string()) {
    session.commands.insert(command.get<std::string>());
    return;
  }
  if (!command.is_object()) return;
  for (const auto& [key, value] : command.items()) {
    // An item subscription is kept twice: {"command": {"job": {"id": 205}}} puts "job" into
    // commands and 205 into jobs. Both are sets, so repeating it changes nothing.
    session.commands.insert(key);
    if (key == "job" && value.is_object() && value.contains("id") && value["id"].is_number_integer()) {
      session.jobs.insert(value["id"].get<std::int64_t>());
    }
  }
}

// Takes the session by value so that the coroutine frame owns a share of it. This loop does all
// the sending of texts, one at a time, because a websocket stream allows a single outstanding
// write.
asio::awaitable<void> write_loop(LiveSocket& ws, std::shared_ptr<LiveSession> session) {
  while (!session->closed) {
    if (session->drop) {
      // Closing the TCP socket under the reader ends it too, as a lost network would; the
      // session counts as closed before the peer can notice.
      session->closed = true;
      boost::system::error_code ignored;
      boost::beast::get_lowest_layer(ws).socket().close(ignored);
      break;
    }
    if (session->outbox.empty()) {
      // The expiry is never reached, so a cancel is what ends the wait. No wake-up is lost between
      // the empty test and the wait, as nothing else runs on the strand in between.
      session->wake.expires_at(asio::steady_timer::time_point::max());
      co_await session->wake.async_wait(TOKEN);
      continue;
    }
    // Moved into a local because the buffer must stay valid until the write completes, while queue
    // may change the outbox meanwhile.
    const std::string text = std::move(session->outbox.front());
    session->outbox.pop_front();
    ws.text(true);
    auto [ec, n] = co_await ws.async_write(asio::buffer(text), TOKEN);
    if (ec) break;
  }
}

}  // namespace

LiveSession::LiveSession(const asio::any_io_executor& ex)
    : executor(ex), wake(ex), writer_done(ex) {}

void LiveUpdates::add(const std::shared_ptr<LiveSession>& session) {
  std::lock_guard lock(mutex_);
  // Sessions that have ended are swept out here, when the next one arrives.
  std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
  sessions_.push_back(session);
}

// Returns owning pointers, so callers can work on the sessions after the registry's mutex is
// released.
std::vector<std::shared_ptr<LiveSession>> LiveUpdates::open_sessions() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<LiveSession>> open;
  for (const auto& weak : sessions_) {
    if (auto session = weak.lock(); session && !session->closed) open.push_back(std::move(session));
  }
  return open;
}

// The count is of sessions open at the time of the call, not of texts delivered: one that closes
// before its handler runs drops the text in queue.
std::size_t LiveUpdates::broadcast(const std::string& text) {
  const auto sessions = open_sessions();
  for (const auto& session : sessions) {
    asio::post(session->executor, [session, text] { queue(*session, text); });
  }
  return sessions.size();
}

std::size_t LiveUpdates::send_to_job(std::int64_t job_id, const std::string& text) {
  std::size_t count = 0;
  for (const auto& session : open_sessions()) {
    {
      std::lock_guard lock(session->subscriptions_mutex);
      if (!session->jobs.contains(job_id)) continue;
    }
    asio::post(session->executor, [session, text] { queue(*session, text); });
    ++count;
  }
  return count;
}

std::size_t LiveUpdates::drop_all() {
  const auto sessions = open_sessions();
  for (const auto& session : sessions) {
    asio::post(session->executor, [session] {
      // The writer tests the flag before the outbox, so texts still queued are not sent; a write
      // already under way finishes first.
      session->drop = true;
      session->wake.cancel();
    });
  }
  return sessions.size();
}

std::vector<LiveSessionView> LiveUpdates::sessions() {
  std::vector<LiveSessionView> views;
  for (const auto& session : open_sessions()) {
    std::lock_guard lock(session->subscriptions_mutex);
    views.push_back({.jobs = {session->jobs.begin(), session->jobs.end()},
                     .commands = {session->commands.begin(), session->commands.end()}});
  }
  return views;
}

asio::awaitable<void> serve_live_updates(
    ServiceState& state, TlsStream& stream,
    const boost::beast::http::request<boost::beast::http::string_body>& upgrade) {
  LiveSocket ws(stream);
  auto [accept_ec] = co_await ws.async_accept(upgrade, TOKEN);
  if (accept_ec) co_return;

  const auto executor = co_await asio::this_coro::executor;
  auto session = std::make_shared<LiveSession>(executor);
  session->writer_done.expires_at(asio::steady_timer::time_point::max());
  state.live_updates.add(session);
  // The writer shares this strand; the reader below outlives it and waits for its end.
  asio::co_spawn(executor, write_loop(ws, session),
                 [session](std::exception_ptr) { session->writer_done.cancel(); });

  boost::beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await ws.async_read(buffer, TOKEN);
    if (ec) break;
    std::string text = boost::beast::buffers_to_string(buffer.data());
    // async_read appends to the buffer, so without this the next text would begin with the
    // previous one.
    buffer.consume(buffer.size());
    state.log.add(LoggedRequest{.method = "WS", .target = "/ws", .path = "/ws", .body = text});
    if (text == "ping") {
      if (!state.live_updates.silent()) queue(*session, "pong");
    } else {
      remember_subscription(*session, text);
    }
  }
  session->closed = true;
  // A sleeping writer tests closed only at the top of its loop and needs the cancel to get there.
  session->wake.cancel();
  co_await session->writer_done.async_wait(TOKEN);
}

}  // namespace demo_service
