/*
 * Answers the web view's requests for the asset scheme from the host's context. A request's URI is
 * parsed, its host checked and its path looked up; the outcome is either an error or a 200
 * response with the body, its content type and an optional policy header. The handler keeps a
 * plain pointer to the BackendHost, which must therefore live as long as requests can arrive.
 */
#include "asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "desktop/assets.hpp"

namespace desktop::gtk {

namespace {

// Finishing does not take over the error, so it is freed here.
void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<BackendHost*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The path stays percent-encoded here: the asset lookup decodes it, once.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
  // A URI that does not parse leaves parsed null, and g_strcmp0 accepts a missing host, so both
  // cases count as not ours.
  bool ours = parsed != nullptr && g_strcmp0(g_uri_get_host(parsed), "localhost") == 0;
  std::string path = parsed != nullptr ? g_uri_get_path(parsed) : "";
  if (parsed != nullptr) g_uri_unref(parsed);
  if (!ours) {
    fail(request, std::string("no such page: ") + uri);
    return;
  }
  auto asset = serve_asset(host.context(), path);
  if (!asset) {
    fail(request, asset.error());
    return;
  }
  auto size = static_cast<gint64>(asset->body.size());
  // g_bytes_new copies the body, so the stream stays readable after asset is destroyed at the end
  // of this function.
  GBytes* bytes = g_bytes_new(asset->body.data(), asset->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  if (asset->content_security_policy) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  // WebKit holds its own references to what it still has to read; these calls give up the local
  // ones.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, BackendHost& host) {
  webkit_web_context_register_uri_scheme(context, std::string(ASSET_SCHEME).c_str(), on_request, &host, nullptr);
}

}  // namespace desktop::gtk
