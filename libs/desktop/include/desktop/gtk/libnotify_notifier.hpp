#pragma once

// Notifications through the freedesktop notification service (libnotify). Showing one is a
// synchronous D-Bus call that can take seconds, so a worker thread of its own does it; a
// failure (no bus, no notification service) drops that notification.

#include <memory>
#include <string>

#include "desktop/notifier.hpp"

namespace desktop {

// `app_name` is the sender's name; `icon` an icon name or path, empty for none.
std::unique_ptr<Notifier> create_libnotify_notifier(std::string app_name, std::string icon = {});

}  // namespace desktop
