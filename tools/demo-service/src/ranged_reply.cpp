/*
 * Turns a request's Range header into a whole, partial or unsatisfiable answer. ranged_reply
 * parses the header, lets a fault discard the result, and only then compares it with the size, so
 * a header that parse_range refuses is treated like a missing one. Body bytes come from the
 * caller's slice, which is not called for a 416.
 */
#include "ranged_reply.hpp"

#include <charconv>

namespace demo_service {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be a number: from_chars stops at the first other character, so "12x"
  // leaves p short of end and is refused, as is a value past 64 bits.
  if (ec != std::errc{} || p != end || text.empty()) return std::nullopt;
  return value;
}

std::string content_range(std::uint64_t first, std::uint64_t last, std::uint64_t total) {
  return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
         std::to_string(total);
}

}  // namespace

std::optional<ByteRange> parse_range(std::string_view value) {
  if (!value.starts_with("bytes=")) return std::nullopt;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  if (dash == std::string_view::npos || value.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  // "bytes=-5" has nothing before the dash, so the suffix form is refused here.
  const auto first = parse_number(value.substr(0, dash));
  if (!first) return std::nullopt;
  const auto rest = value.substr(dash + 1);
  if (rest.empty()) return ByteRange{*first, std::nullopt};
  const auto last = parse_number(rest);
  if (!last || *last < *first) return std::nullopt;
  return ByteRange{*first, *last};
}

Reply ranged_reply(const LoggedRequest& request, std::uint64_t total,
                   const std::function<ReplyBody(std::uint64_t, std::uint64_t)>& slice,
                   const Fault* fault) {
  Reply reply;
  reply.set_header("Accept-Ranges", "bytes");
  const auto range_header = request.header("Range");
  std::optional<ByteRange> range = range_header ? parse_range(*range_header) : std::nullopt;
  if (fault != nullptr && fault->full_to_range) range.reset();

  if (!range) {
    reply.body = slice(0, total);
    // With an empty body total - 1 would wrap around, so that case stays a plain 200.
    if (fault != nullptr && fault->partial_without_range && total > 0) {
      reply.status = 206;
      reply.set_header("Content-Range", fault->content_range.value_or(
                                            content_range(0, total - 1, total)));
    }
    return reply;
  }
  if (range->first >= total) {
    reply.status = 416;
    reply.set_header("Content-Range", "bytes */" + std::to_string(total));
    reply.body = std::string();
    return reply;
  }
  // total is above zero here, as first < total. "bytes=5-99" of 10 bytes gives last = 9, "bytes
  // 5-9/10" and slice(5, 5).
  const std::uint64_t last = std::min(range->last.value_or(total - 1), total - 1);
  reply.status = 206;
  reply.set_header("Content-Range", fault != nullptr && fault->content_range
                                        ? *fault->content_range
                                        : content_range(range->first, last, total));
  reply.body = slice(range->first, last - range->first + 1);
  return reply;
}

}  // namespace demo_service
