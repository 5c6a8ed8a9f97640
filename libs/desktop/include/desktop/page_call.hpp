#pragma once
// Reading what the page sends: the text of one call, {"cmd": name, "args": {...}}.
//
// Objects keep every member in document order, a repeated key as a second member, so that
// argument readers can refuse a repeat and name the first bad member the page wrote. A plain
// DOM would keep one value of a repeated key and lose the order of the members.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/channel.hpp"

namespace desktop {

// The answer to a call text that is not a call.
inline constexpr std::string_view MALFORMED_CALL = "malformed call";

// Parses JSON text, keeping repeated object keys as separate members in document order.
std::expected<Json, std::string> parse_json_keeping_repeats(std::string_view text);

struct PageCall {
  std::string name;
  Json args = Json::object();
};

// Nothing when the text is not JSON, not an object, has no text `cmd`, or gives `cmd` or
// `args` twice. Absent or null `args` read as the empty object.
std::optional<PageCall> read_page_call(std::string_view text);

}  // namespace desktop
