// Path patterns of faults and log queries: exact, or a prefix when the pattern ends in "*".
#pragma once

#include <string_view>

namespace demo_service {

inline bool path_matches(std::string_view pattern, std::string_view path) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return path.starts_with(pattern);
  }
  return path == pattern;
}

}  // namespace demo_service
