#pragma once

#include "webview_backend.hpp"

namespace desktop::gtk {

// The name under which pages post their calls.
inline constexpr const char* MESSAGE_HANDLER = "desktop";

// Receives the calls a window's pages make through the bridge and answers each.
void connect_bridge(WebViewBackend& backend, WebWindow& window);

}  // namespace desktop::gtk
