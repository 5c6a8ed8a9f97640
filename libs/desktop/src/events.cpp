/*
 * Accepts non-empty names made of ASCII letters, digits and the characters - / : _, so a:b passes
 * and a.b does not.
 */
#include "desktop/events.hpp"

#include <algorithm>

namespace desktop {

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    return letter || digit || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace desktop
