// Writes a Reply on a TLS connection: the head, then the body in large pieces straight from
// its source (no copy of cached objects), with the body faults applied.
#pragma once

#include <atomic>
#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "reply.hpp"
#include "tls_stream.hpp"

namespace demo_service {

// Answers whether the connection may serve another request. `stalled` counts a reply that
// reaches its stall point.
boost::asio::awaitable<bool> write_reply(TlsStream& stream, const Reply& reply, bool head_only,
                                         bool keep_alive, std::atomic<std::uint64_t>& stalled);

}  // namespace demo_service
