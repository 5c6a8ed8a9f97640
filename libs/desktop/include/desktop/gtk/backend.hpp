#pragma once
// The GTK 3 + WebKitGTK 4.1 backend: windows with a web view each, pages served from the
// embedded assets under app://localhost, the bridge, the tray, notifications, dialogs and the
// browser launcher.

#include <memory>

#include "desktop/backend.hpp"

namespace desktop::gtk {

std::unique_ptr<Backend> make_backend();

// Makes builders that are given no backend use this one; call in main().
void use_as_default_backend();

}  // namespace desktop::gtk
