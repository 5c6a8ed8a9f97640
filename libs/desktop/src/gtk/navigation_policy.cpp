/*
 * Decides the navigations and new windows a web view asks for. Asset pages and internal documents
 * load in place, while other targets are refused and, for web and mail addresses, passed to the
 * backend to open outside. A new window is refused even for an asset address, and nothing is
 * opened in its stead.
 */
#include "navigation_policy.hpp"

#include <string_view>

namespace desktop::gtk {

namespace {

// The slash after localhost matters: without it, a host such as localhost.example would match the
// prefix too.
bool stays_inside(std::string_view uri) {
  // Internal documents (blank pages, frames from blobs and data) belong to the page that made them.
  return uri.starts_with(std::string(ASSET_SCHEME) + "://localhost/") || uri.starts_with("about:") ||
         uri.starts_with("blob:") || uri.starts_with("data:");
}

bool opens_outside(std::string_view uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& backend = *static_cast<WebViewBackend*>(data);
  // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && stays_inside(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (opens_outside(target)) backend.open_outside(std::string(target));
  // TRUE tells WebKit that the decision has been made here, so its default does not run.
  return TRUE;
}

}  // namespace

void connect_navigation_policy(WebViewBackend& backend, WebWindow& window) {
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &backend);
}

}  // namespace desktop::gtk
