#pragma once

#include "webview_backend.hpp"

namespace desktop::gtk {

// Keeps a window on the embedded pages: a navigation or new window to any other address opens
// in the user's browser instead (http, https and mailto) or is dropped (anything else).
void connect_navigation_policy(WebViewBackend& backend, WebWindow& window);

}  // namespace desktop::gtk
