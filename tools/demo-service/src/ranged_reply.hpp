// Storage answers with byte ranges: "bytes=a-" and "bytes=a-b" give 206 with Content-Range, a
// start at or past the end gives 416, anything else the whole body with 200; the faults that
// bend these rules (wrong Content-Range, 206 without Range, 200 to a Range) apply here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "demo_service/server.hpp"
#include "reply.hpp"

namespace demo_service {

struct ByteRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;
};

// A single-range "bytes=" value; nullopt for anything else (which servers ignore).
std::optional<ByteRange> parse_range(std::string_view value);

// `slice` gives the body for (offset, length) of the `total` bytes.
Reply ranged_reply(const LoggedRequest& request, std::uint64_t total,
                   const std::function<ReplyBody(std::uint64_t, std::uint64_t)>& slice,
                   const Fault* fault);

}  // namespace demo_service
