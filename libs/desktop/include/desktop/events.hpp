#pragma once

#include <string_view>

namespace desktop {

// Event names consist of letters, digits, "-", "/", ":" and "_", and are not empty.
bool is_valid_event_name(std::string_view name);

}  // namespace desktop
