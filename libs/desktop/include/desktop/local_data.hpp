#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace desktop {

// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset or
// not absolute. Creates it (mode 0700) and any missing parents.
std::expected<std::filesystem::path, std::string> resolve_local_data_dir(std::string_view identifier);

}  // namespace desktop
