#pragma once

// The tray through an application indicator (StatusNotifierItem with its menu exported over
// dbusmenu). Works with and without a session bus; without one there is simply no icon.

#include <expected>
#include <memory>
#include <string>

#include "desktop/tray.hpp"

namespace desktop {

// Main thread, after GTK is initialised. Fails when the icon or the menu cannot be built.
std::expected<std::unique_ptr<Tray>, std::string> create_indicator_tray(TraySettings settings);

}  // namespace desktop
