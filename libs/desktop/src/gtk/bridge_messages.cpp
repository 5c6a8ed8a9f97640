/*
 * Carries calls from a window's page to the backend host and the answers back. A posted string is
 * parsed into a page call, turned into an IpcRequest with the window's label and origin, and
 * handed to the host with a reply function. That function shares ownership of the pending reply,
 * so the answer may come after the signal handler has returned. Malformed calls are answered at
 * once and do not reach the host.
 */
#include "bridge_messages.hpp"

#include <memory>
#include <optional>
#include <string>

#include "desktop/page_call.hpp"
#include "desktop/page_origin.hpp"

namespace desktop::gtk {

namespace {

// Holds the label instead of a window pointer, so each message looks the window up anew and
// notices when it is gone.
struct WindowLink {
  WebViewBackend* backend;
  std::string label;
};

// Owns the page's pending reply; answered and released on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // Takes its own references, because the signal lends its arguments only while the handler runs.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  void answer(const Reply& result) {
    std::string text = wire_text(result);
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  // The page reads the answer as JSON. Bytes go as base64 under "bytes": a JSON array of
  // numbers costs the page about ten times the bytes it carries before it has them back.
  static std::string wire_text(const Reply& result) {
    Json wire;
    if (!result.ok) {
      wire = Json{{"ok", false}, {"error", result.value}};
    } else if (result.value.is_binary()) {
      const auto& bytes = result.value.get_binary();
      // The bytes 1, 2, 3 go out as the text AQID.
      gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
      wire = Json{{"ok", true}, {"bytes", encoded}};
      g_free(encoded);
    } else {
      wire = Json{{"ok", true}, {"value", result.value}};
    }
    // The replace handler puts the replacement character in place of invalid UTF-8, where the
    // default one would throw.
    return wire.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  WebWindow* window = link->backend->find(link->label);
  if (window == nullptr || !jsc_value_is_string(value)) {
    pending->answer(Reply::error(std::string(MALFORMED_CALL)));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  std::optional<PageCall> call = read_page_call(text);
  g_free(text);
  if (!call) {
    pending->answer(Reply::error(std::string(MALFORMED_CALL)));
    return TRUE;
  }
  IpcRequest request;
  request.name = std::move(call->name);
  request.args = std::move(call->args);
  request.window_label = window->label;
  // The origin comes from the view's current address and not from the message, so the text a page
  // posts cannot set it.
  const char* uri = webkit_web_view_get_uri(window->view);
  request.origin = page_origin(uri != nullptr ? uri : "");
  // Events sent before the answer reach the page before it, as they would without batching.
  request.reply = [pending, backend = link->backend, label = window->label](Reply result) {
    backend->flush_events(label);
    pending->answer(result);
  };
  link->backend->host().handle_ipc(std::move(request));
  // TRUE tells WebKit that the message is handled, even if the answer has yet to come.
  return TRUE;
}

}  // namespace

void connect_bridge(WebViewBackend& backend, WebWindow& window) {
  // The signal connection owns the link and deletes it when it is disconnected; the backend is
  // only borrowed.
  auto* link = new WindowLink{&backend, window.label};
  std::string signal = std::string("script-message-with-reply-received::") + MESSAGE_HANDLER;
  g_signal_connect_data(window.content, signal.c_str(), G_CALLBACK(on_message), link,
                        [](gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); },
                        GConnectFlags(0));
  // Registered after the signal is connected, so that no message arrives without a receiver.
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content, MESSAGE_HANDLER, nullptr);
}

}  // namespace desktop::gtk
