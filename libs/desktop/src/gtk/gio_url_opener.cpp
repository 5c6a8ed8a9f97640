/*
 * Hands a URL to the desktop's default application for it and turns a failed launch into an error
 * text.
 */
#include "desktop/gtk/gio_url_opener.hpp"

#include <gio/gio.h>

#include <string>

namespace desktop {
namespace {

class GioUrlOpener final : public UrlOpener {
 public:
  std::expected<void, std::string> open(std::string_view url) override {
    // GIO needs a null-terminated string, which a string_view does not promise.
    std::string text(url);
    GError* err = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &err)) return {};
    std::string message = err != nullptr ? err->message : "the URL could not be opened";
    g_clear_error(&err);
    return std::unexpected(message);
  }
};

}  // namespace

std::unique_ptr<UrlOpener> create_gio_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace desktop
