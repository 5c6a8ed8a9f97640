// Start at login: the two commands that read and switch the registration, over the desktop's
// autostart entry that launches the program hidden.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "desktop/app_handle.hpp"
#include "desktop/autostart.hpp"

namespace kelvoran {

inline constexpr const char* AUTOSTART_ARGUMENT = "--hidden";

struct AppAutostartState {
  bool on = false;
  std::optional<std::string> refusal;  // the native side always answers none
};
desktop::Json to_json(const AppAutostartState& state);

// Managed state: the registration of this program.
struct AppAutostart {
  desktop::Autostart autostart;
};

// Stores AppAutostart for the running executable with the launch argument "--hidden".
std::expected<void, std::string> register_autostart(const desktop::AppHandle& app);

// An unreadable registration counts as off.
AppAutostartState app_autostart_read(const desktop::AppHandle& app);
// Switches only when the wish differs from what is registered; answers the state read anew.
std::expected<AppAutostartState, std::string> app_autostart_set(const desktop::AppHandle& app, bool on);

}  // namespace kelvoran
