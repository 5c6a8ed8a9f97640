/*
 * Sends a reply as HTTP/1.1 text and reports whether the connection can be reused. write_reply
 * sends the head first, then works out where a cut or stall ends the body, and loops over pieces
 * up to that limit. The head therefore announces the full length even when fewer bytes follow. The
 * reply and the stream are held by reference across every suspension, so the caller must keep both
 * alive until the coroutine ends.
 */
#include "reply_writer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>

#include "demo_service/file_content.hpp"

namespace demo_service {
namespace {

namespace asio = boost::asio;
// as_tuple makes each operation return its error code instead of throwing, so every result has to
// be checked.
constexpr auto TOKEN = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t PIECE = std::size_t{1} << 20;

std::string head_text(const Reply& reply, bool keep_alive) {
  const auto reason =
      boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                     (reason.empty() ? std::string("Unknown") : std::string(reason)) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else {
    head += "Content-Length: " + std::to_string(reply.body_length()) + "\r\n";
  }
  head += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  head += "\r\n";
  return head;
}

// Closes the TCP socket beneath TLS without a TLS shutdown, so the peer sees the connection break
// off. Errors are ignored because the socket may already be gone.
void drop_connection(TlsStream& stream) {
  boost::system::error_code ec;
  auto& socket = boost::beast::get_lowest_layer(stream).socket();
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

}  // namespace

asio::awaitable<bool> write_reply(TlsStream& stream, const Reply& reply, bool head_only,
                                  bool keep_alive, std::atomic<std::uint64_t>& stalled) {
  keep_alive = keep_alive && !reply.close;
  const std::string head = head_text(reply, keep_alive);
  auto [ec, n] = co_await asio::async_write(stream, asio::buffer(head), TOKEN);
  if (ec) co_return false;
  // A head-only answer still carries the full body's length, and skips the cut and stall faults.
  if (head_only) co_return keep_alive;

  const std::uint64_t total = reply.body_length();
  const std::uint64_t base = total - reply.extra_bytes;
  std::uint64_t limit = total;
  bool cut = false;
  bool stall = false;
  // A cut at or past the end changes nothing. A cut at 0 drops the connection right after the
  // head.
  if (reply.cut_after && *reply.cut_after < limit) {
    limit = *reply.cut_after;
    cut = true;
  }
  // The earlier point wins: cut 100 and stall 40 stalls at 40, while equal values leave the cut in
  // force.
  if (reply.stall_after && *reply.stall_after < limit) {
    limit = *reply.stall_after;
    cut = false;
    stall = true;
  }

  // A paced body goes out in pieces of about 1/20 s, each when its time has come.
  std::size_t piece = PIECE;
  if (reply.bytes_per_second && *reply.bytes_per_second > 0) {
    // 1,000,000 bytes per second gives pieces of 50,000; the lower bound keeps slow rates from
    // sending tiny writes.
    piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(*reply.bytes_per_second / 20, 1024, PIECE));
  }
  const auto body_start = std::chrono::steady_clock::now();
  asio::steady_timer pace(co_await asio::this_coro::executor);

  std::vector<std::uint8_t> scratch;
  for (std::uint64_t pos = 0; pos < limit;) {
    if (reply.bytes_per_second && *reply.bytes_per_second > 0 && pos > 0) {
      // Due times count from the start of the body, not from the previous piece, so write delays
      // don't add up. At 1,000,000 bytes per second, the piece at pos 50,000 is due after 50 ms.
      pace.expires_at(body_start + std::chrono::microseconds(pos * 1'000'000 / *reply.bytes_per_second));
      co_await pace.async_wait(TOKEN);
    }
    const std::uint8_t* data = nullptr;
    std::size_t len = 0;
    if (pos < base) {
      // A piece stops at the end of the real body, so it never mixes body and extra bytes: base 10
      // with 4 extra goes out as 10, then 4. len is never 0 here, which matters because an empty
      // chunk would end a chunked body.
      len = static_cast<std::size_t>(std::min<std::uint64_t>({piece, base - pos, limit - pos}));
      if (const auto* text = std::get_if<std::string>(&reply.body)) {
        data = reinterpret_cast<const std::uint8_t*>(text->data()) + pos;
      } else if (const auto* shared = std::get_if<SharedSlice>(&reply.body)) {
        data = shared->bytes->data() + shared->offset + pos;
      } else {
        const auto& gen = std::get<GeneratedSlice>(reply.body);
        scratch.resize(PIECE);
        generate_file_bytes(gen.file_id, gen.offset + pos, std::span(scratch.data(), len));
        data = scratch.data();
      }
    } else {
      len = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit - pos));
      scratch.assign(PIECE, 0);
      data = scratch.data();
    }
    if (reply.chunked) {
      char size_line[32];
      const int k = std::snprintf(size_line, sizeof size_line, "%zx\r\n", len);
      const std::array<asio::const_buffer, 3> parts{
          asio::buffer(size_line, static_cast<std::size_t>(k)), asio::buffer(data, len),
          asio::buffer("\r\n", 2)};
      std::tie(ec, n) = co_await asio::async_write(stream, parts, TOKEN);
    } else {
      std::tie(ec, n) = co_await asio::async_write(stream, asio::buffer(data, len), TOKEN);
    }
    if (ec) co_return false;
    pos += len;
  }

  // Returning before the closing chunk leaves a chunked body visibly incomplete as well.
  if (cut) {
    drop_connection(stream);
    co_return false;
  }
  // The coroutine stays here until a read fails, for instance when the peer closes.
  if (stall) {
    // Hang until the peer gives up; whatever it sends meanwhile is ignored.
    ++stalled;
    std::array<char, 512> sink{};
    for (;;) {
      std::tie(ec, n) = co_await stream.async_read_some(asio::buffer(sink), TOKEN);
      if (ec) break;
    }
    drop_connection(stream);
    co_return false;
  }
  if (reply.chunked) {
    std::tie(ec, n) = co_await asio::async_write(stream, asio::buffer("0\r\n\r\n", 5), TOKEN);
    if (ec) co_return false;
  }
  co_return keep_alive;
}

}  // namespace demo_service
