// The baseline: one GTK window with a web view that shows the embedded front end from a custom
// scheme, and nothing else (no bridge, no plugins, no tray).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include <app_config/embedded_assets.hpp>

namespace {

// Answers a request for the custom scheme from the embedded table. An unknown path gets
// /index.html, so routes known only to the front end still load; the error is sent only if that
// page is missing too or the read fails.
void serve(WebKitURISchemeRequest* request, gpointer) {
  const auto& table = kelvoran::config::embedded_assets();
  std::string path = webkit_uri_scheme_request_get_path(request);
  const auto* entry = table.find(path == "/" ? "/index.html" : path);
  if (entry == nullptr) entry = table.find("/index.html");
  // A default-constructed expected holds an empty string and counts as success, so the next test
  // has to look at entry as well as body.
  auto body = entry != nullptr ? table.read(*entry) : std::expected<std::string, std::string>();
  if (entry == nullptr || !body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The type follows the entry found, not the path asked for, so a route that fell back to the
  // index page is not labelled by its own ending.
  std::string_view key = entry->key;
  const char* type = key.ends_with(".js")     ? "text/javascript"
                     : key.ends_with(".css")  ? "text/css"
                     : key.ends_with(".html") ? "text/html"
                     : key.ends_with(".svg")  ? "image/svg+xml"
                     : key.ends_with(".png")  ? "image/png"
                                              : "application/octet-stream";
  // g_bytes_new copies the body, which is needed because WebKit may read the stream after this
  // function has returned and body is gone.
  GBytes* bytes = g_bytes_new(body->data(), body->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base = std::string(data_home != nullptr ? data_home : "/tmp") + "/bare-webview";
  // The joined paths are temporaries that live until the end of this call, long enough for their
  // c_str() pointers.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (base + "/data").c_str(), "base-cache-directory", (base + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Has to come before the load below, or WebKit would not know the scheme of that address.
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Kelvoran");
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 550);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Without this, closing the window would leave gtk_main running and the process would not end.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, "app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
