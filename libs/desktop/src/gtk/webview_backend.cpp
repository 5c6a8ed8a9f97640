/*
 * Runs the application's windows, each a GtkWindow around a WebKitWebView, on GTK's main loop.
 * run() prepares the shared web context and the desktop services, then lets the loop call
 * on_ready; create_window() refuses to work before that context exists. GTK signals come back
 * through small WindowLink records that name a window by its label, and go on to the host as
 * window events. Events and channel messages reach a page as scripts: events are gathered behind a
 * timer, and a channel message first pushes out what was gathered, so that order holds. Links
 * opened outside run on threads that are joined once the loop ends.
 */
#include "webview_backend.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "allowed_certificates.hpp"
#include "asset_scheme.hpp"
#include "bridge_messages.hpp"
#include "desktop/application.hpp"
#include "desktop/bridge_script.hpp"
#include "desktop/gtk/backend.hpp"
#include "desktop/gtk/gio_url_opener.hpp"
#include "desktop/gtk/indicator_tray.hpp"
#include "desktop/gtk/libnotify_notifier.hpp"
#include "desktop/gtk/native_file_dialog.hpp"
#include "desktop/process.hpp"
#include "navigation_policy.hpp"
#include "script_compilers.hpp"

namespace desktop::gtk {

namespace {

constexpr std::string_view AUTOMATION_FLAG = "--automation";
// Longest wait of an event behind the one before it. Progress comes every few milliseconds
// per download, while no page shows a figure that changes faster than twice a second.
constexpr guint EVENT_BATCH_MS = 100;

WebViewBackend* backend_of(gpointer data) { return static_cast<WebViewBackend*>(data); }

// One-shot idle callback behind wake(): it runs on the main thread, and G_SOURCE_REMOVE takes it
// off the loop, so each wake() leads to one run of the host's queue.
gboolean run_queue(gpointer data) {
  backend_of(data)->host().run_main_queue();
  return G_SOURCE_REMOVE;
}

// A full address passes through unchanged; anything else becomes a path under LOCAL_ORIGIN. One
// leading slash is cut first, so "index.html" and "/index.html" both end as LOCAL_ORIGIN +
// "/index.html".
std::string page_url(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  std::string path = url.starts_with('/') ? url.substr(1) : url;
  return std::string(LOCAL_ORIGIN) + "/" + path;
}

// Expects tightly packed RGBA, 4 bytes a pixel with no row padding: a 2 by 3 image needs 24 bytes
// and has rows of 8. Any other size gives null, because the pixbuf would read past the end of the
// data. The caller owns the returned reference.
GdkPixbuf* pixbuf_of(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the image's lifetime. The
  // pixbuf takes its own reference to the bytes, which is why ours can be released right after.
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Window signals. `data` is the backend; the window is found by its widget.
struct WindowLink {
  WebViewBackend* backend;
  // A label instead of a WebWindow pointer: a handler looks the window up each time and gets null
  // once the window has been closed.
  std::string label;
};

WindowLink* link_of(gpointer data) { return static_cast<WindowLink*>(data); }

// The event is passed by reference because the host can answer through it: on_delete reads
// close_prevented() after this call.
void send(WindowLink* link, WindowEvent& event) { link->backend->host().handle_window_event(link->label, event); }

// Asks the host first, and closes the window only if nobody prevented it. Both ways return TRUE,
// which stops GTK's own destroy: forget() has already destroyed the window, or the window is to
// stay open.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* link = link_of(data);
  auto event = WindowEvent::close_requested();
  send(link, event);
  if (event.close_prevented()) return TRUE;
  // Looked up only now, since the window may have been closed while the host handled the event.
  if (WebWindow* window = link->backend->find(link->label)) link->backend->forget(window);
  return TRUE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* link = link_of(data);
  WebWindow* window = link->backend->find(link->label);
  if (window == nullptr) return FALSE;
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  // GTK also sends this signal when a window merely moves. Comparing with the stored size lets
  // only real changes through: moving an 800 by 600 window reports nothing, widening it to 900
  // reports 900 by 600.
  if (width == window->width && height == window->height) return FALSE;
  window->width = width;
  window->height = height;
  auto event = WindowEvent::resized(width, height);
  send(link, event);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
  auto* link = link_of(data);
  WebWindow* window = link->backend->find(link->label);
  // The signal covers other states too, such as maximised or focused; only a change of the
  // iconified bit matters here.
  if (window == nullptr || (state->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0) return FALSE;
  window->minimized = (state->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // Minimising is reported as a resize, after which the window says it is minimised.
  auto event = WindowEvent::resized(window->width, window->height);
  send(link, event);
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* focus, gpointer data) {
  auto event = WindowEvent::focus_changed(focus->in != 0);
  send(link_of(data), event);
  return FALSE;
}

// Keeps the details of the press for a later start_dragging, because the window manager wants the
// button, the root position and the time of the press that began the drag. Returning FALSE lets
// the page receive the click as well.
gboolean on_button_press(GtkWidget*, GdkEventButton* press, gpointer data) {
  auto* link = link_of(data);
  if (WebWindow* window = link->backend->find(link->label); window != nullptr && press->button == 1) {
    window->press_button = press->button;
    window->press_x_root = press->x_root;
    window->press_y_root = press->y_root;
    window->press_time = press->time;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  auto* link = link_of(data);
  // Only the start of a load counts, for that is when the old page goes. Its gathered events are
  // dropped before the host hears of the reset, so they cannot run in the page that follows.
  if (load_event != WEBKIT_LOAD_STARTED) return;
  link->backend->drop_events(link->label);
  link->backend->host().page_reset(link->label);
}

// The automation driver closes the browsing context when its session ends: end the program.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* link = link_of(data);
  if (link->backend->automation()) link->backend->host().request_exit(0);
}

void connect_window_signals(WebViewBackend& backend, WebWindow& window) {
  auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
    // Every connection gets a WindowLink of its own, owned by the signal's closure and deleted by
    // the destroy notify when the handler is disconnected or its widget goes. The backend pointer
    // inside is not owned, so the backend must outlive the widgets.
    g_signal_connect_data(instance, signal, callback, new WindowLink{&backend, window.label},
                          [](gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); }, GConnectFlags(0));
  };
  connect(window.window, "delete-event", G_CALLBACK(on_delete));
  connect(window.window, "configure-event", G_CALLBACK(on_configure));
  connect(window.window, "window-state-event", G_CALLBACK(on_window_state));
  connect(window.window, "focus-in-event", G_CALLBACK(on_focus));
  connect(window.window, "focus-out-event", G_CALLBACK(on_focus));
  connect(window.view, "button-press-event", G_CALLBACK(on_button_press));
  connect(window.view, "load-changed", G_CALLBACK(on_load_changed));
  connect(window.view, "close", G_CALLBACK(on_view_close));
}

// Gives the driver the window that already exists instead of making a new one; null when none is
// open.
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  // The window keeps the visibility the application gave it ("--hidden" starts stay hidden).
  WebWindow* window = backend_of(data)->first_window();
  return window == nullptr ? nullptr : window->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& backend = *backend_of(data);
  const Context& context = backend.host().context();
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context.config.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that cannot be read keep their zero: "1.4.2" gives 1, 4, 2 and "1.4" gives 1, 4, 0. Text
  // after the third number is ignored.
  std::sscanf(context.package.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

}  // namespace

// Made in main(), before the program's threads.
WebViewBackend::WebViewBackend() { limit_script_compilers(); }

WebViewBackend::~WebViewBackend() {
  // The timer's callback holds a plain pointer to this object, so it must be gone before the
  // members are.
  if (event_timer_ != 0) g_source_remove(event_timer_);
  for (auto& [label, window] : windows_) {
    // After a normal run() the window pointers are already null and only the content managers are
    // left to release. The views need no release of their own, since each belongs to its window as
    // a child widget.
    if (window->window != nullptr) gtk_widget_destroy(GTK_WIDGET(window->window));
    if (window->content != nullptr) g_object_unref(window->content);
  }
  if (context_ != nullptr) g_object_unref(context_);
}

// Builds the web context that all windows share. It has to finish before the first
// create_window(), which takes both context_ and automation_ from here.
std::expected<void, std::string> WebViewBackend::prepare_context() {
  const auto& args = host_->args();
  // Needs both the configuration's permission and the flag on the command line; the flag alone
  // does nothing.
  automation_ = host_->context().config.automation_allowed &&
                std::ranges::find(args, std::string(AUTOMATION_FLAG)) != args.end();
  auto data_dir = host_->local_data_dir();
  if (!data_dir) return std::unexpected("no local data folder: " + data_dir.error());
  auto web_data = (*data_dir / "webview" / "data").string();
  auto web_cache = (*data_dir / "webview" / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager.
  g_object_unref(data);
  // The web view shows one application, not a browsing history, and the only remote
  // resources it loads are the service's pictures (covers): it keeps none that no element
  // uses any more, in memory or on disk. A list scrolled through would otherwise hold the
  // decoded covers of the cards it left, up to a quarter of the memory cache.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Registered before any window exists, so that the first page can already load through it.
  register_asset_scheme(context_, *host_);
  // A refused certificate only means the page cannot reach that host; start-up goes on.
  (void)allow_server_certificates(context_, host_->context().config.allowed_server_certificates);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return {};
}

// Blocks until quit(). When the display or the web context cannot be had, it asks the host to exit
// with code 1 and returns without ever calling on_ready.
void WebViewBackend::run(std::function<void()> on_ready) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    host_->request_exit(1);
    return;
  }
  if (auto ready = prepare_context(); !ready) {
    std::fprintf(stderr, "cannot start the web view: %s\n", ready.error().c_str());
    host_->request_exit(1);
    return;
  }
  {
    std::lock_guard lock(services_mutex_);
    notifier_ = create_libnotify_notifier(host_->context().config.product_name);
    url_opener_ = create_gio_url_opener();
  }
  // The callback moves to the heap because it runs later, from inside the main loop. The destroy
  // notify deletes it once the source is removed, whether or not it ran.
  auto* ready = new std::function<void()>(std::move(on_ready));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  // A quit() that came before the loop started has only set the flag, as there was no loop to
  // stop. Without this check the loop would start and nothing would end it.
  if (!quit_requested_) gtk_main();
  // Close the windows while GTK still runs, so that the web processes end with them.
  for (auto& [label, window] : windows_) {
    if (window->window != nullptr) gtk_widget_destroy(GTK_WIDGET(window->window));
    // Cleared so that the destructor does not destroy the widget a second time and find() treats
    // the window as gone.
    window->window = nullptr;
  }
  // Waits for every launch, even one whose browser is still starting. The services lock is taken
  // only afterwards, so other threads are not held up by this wait.
  join_launches(true);
  std::lock_guard lock(services_mutex_);
  notifier_.reset();
  url_opener_.reset();
}

void WebViewBackend::quit() {
  quit_requested_ = true;
  // gtk_main_quit() is valid only while a main loop runs; before that the flag alone makes run()
  // skip the loop.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// May be called from any thread, since GLib allows adding a source from outside the main one. The
// queue itself then runs on the main thread.
void WebViewBackend::wake() { g_idle_add_full(G_PRIORITY_DEFAULT, run_queue, this, nullptr); }

// Builds the window completely, connects its handlers and only then starts the load. Failures are
// returned before any widget is made.
std::expected<void, std::string> WebViewBackend::create_window(const WindowConfig& config) {
  if (context_ == nullptr) return std::unexpected(std::string("the web view is not ready"));
  // Closed windows count too: forget() leaves their entry in the map, so a label can be used once
  // per run.
  if (windows_.contains(config.label)) return std::unexpected("a window labelled " + config.label + " exists");
  auto window = std::make_unique<WebWindow>();
  window->label = config.label;
  window->content = webkit_user_content_manager_new();
  std::string script = host_->page_script();
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window->content, user_script);
  webkit_user_script_unref(user_script);

  // Context, content manager and automation control can be set only while the view is being
  // constructed, hence g_object_new with properties.
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              window->content, "is-controlled-by-automation", automation_, nullptr));
  if (automation_) {
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  }
  window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window->window, config.title.c_str());
  // Stored before the signals are connected: a first configure event with this same size is then
  // no change and sends no resize.
  window->width = static_cast<int>(config.width);
  window->height = static_cast<int>(config.height);
  gtk_window_set_default_size(window->window, window->width, window->height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_width);
    geometry.min_height = static_cast<int>(config.min_height);
    gtk_window_set_geometry_hints(window->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window->window, config.resizable ? TRUE : FALSE);
  if (const auto& icon = host_->context().default_window_icon) {
    if (GdkPixbuf* pixbuf = pixbuf_of(*icon)) {
      // The window takes its own reference to the icon, so the one from pixbuf_of() is released
      // here.
      gtk_window_set_icon(window->window, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));

  // All handlers are in place before the load below, or the page's first messages, navigation and
  // load signals could be missed.
  connect_bridge(*this, *window);
  connect_navigation_policy(*this, *window);
  connect_window_signals(*this, *window);

  webkit_web_view_load_uri(window->view, page_url(config.url).c_str());
  if (config.fullscreen) gtk_window_fullscreen(window->window);
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(window->window));
  } else {
    gtk_widget_show(GTK_WIDGET(window->view));  // shown with its window later
  }
  // From here find() knows the window. The map owns it through a unique_ptr, so its address stays
  // the same when other windows are added.
  windows_.emplace(config.label, std::move(window));
  return {};
}

WebWindow* WebViewBackend::find(const std::string& label) {
  auto it = windows_.find(label);
  // An entry whose GtkWindow is null belongs to a closed window and counts as not found.
  return it == windows_.end() || it->second->window == nullptr ? nullptr : it->second.get();
}

WebWindow* WebViewBackend::find(WebKitWebView* view) {
  for (auto& [label, window] : windows_)
    if (window->view == view && window->window != nullptr) return window.get();
  return nullptr;
}

// Prefers the label "main". Otherwise it takes the first open window in the map's order, which is
// by label: "about" comes before "player", whichever was made first.
WebWindow* WebViewBackend::first_window() {
  if (WebWindow* main = find(std::string("main"))) return main;
  for (auto& [label, window] : windows_)
    if (window->window != nullptr) return window.get();
  return nullptr;
}

// Closes the window for good, but leaves its WebWindow in the map with a null GtkWindow, so
// pointers to the struct stay valid. The pointer is cleared before the host is told, so a host
// that asks about the label while handling the event finds no window.
void WebViewBackend::forget(WebWindow* window) {
  std::string label = window->label;
  drop_events(label);
  gtk_widget_destroy(GTK_WIDGET(window->window));
  window->window = nullptr;
  auto destroyed = WindowEvent::destroyed();
  host_->handle_window_event(label, destroyed);
}

std::expected<void, std::string> WebViewBackend::window_op(const std::string& label, WindowOp op) {
  WebWindow* window = find(label);
  if (window == nullptr) return std::unexpected("no window labelled " + label);
  switch (op) {
    case WindowOp::show:
      gtk_widget_show_all(GTK_WIDGET(window->window));
      return {};
    case WindowOp::hide:
      gtk_widget_hide(GTK_WIDGET(window->window));
      return {};
    case WindowOp::unminimize:
      gtk_window_deiconify(window->window);
      // Set at once, without waiting for the window-state event, so that a query right after this
      // call already says false.
      window->minimized = false;
      return {};
    case WindowOp::set_focus:
      gtk_window_present(window->window);
      return {};
    case WindowOp::start_dragging:
      if (window->press_button == 0) return {};  // no press to drag from: nothing to move
      gtk_window_begin_move_drag(window->window, static_cast<gint>(window->press_button),
                                 static_cast<gint>(window->press_x_root), static_cast<gint>(window->press_y_root),
                                 window->press_time);
      return {};
  }
  return std::unexpected(std::string("unknown window operation"));
}

std::expected<bool, std::string> WebViewBackend::window_query(const std::string& label, WindowQuery query) {
  WebWindow* window = find(label);
  if (window == nullptr) return std::unexpected("no window labelled " + label);
  switch (query) {
    case WindowQuery::is_visible:
      return gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE;
    case WindowQuery::is_focused:
      return gtk_window_is_active(window->window) != FALSE;
    case WindowQuery::is_minimized:
      // Answered from the flag that on_window_state and unminimize keep; the other two queries ask
      // GTK.
      return window->minimized;
  }
  return std::unexpected(std::string("unknown window query"));
}

void WebViewBackend::evaluate(const std::string& label, const std::string& script) {
  WebWindow* window = find(label);
  // A script for a closed window is dropped without an error, so callers need not check first.
  if (window == nullptr) return;
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// The first event after a quiet time goes out at once and starts the timer; while the timer runs,
// events are gathered. With events at 0, 30 and 60 ms, the first is delivered at 0 and the other
// two together at 100. If nothing follows by 200 the timer stops, and an event at 250 goes out at
// once again.
void WebViewBackend::deliver_event(const std::string& event, const Json& payload,
                                   const std::vector<EventTarget>& targets) {
  if (targets.empty()) return;
  // There is one timer for all windows, so an event for one window also makes the next event for
  // another wait.
  if (event_timer_ != 0) {
    for (const auto& target : targets) events_.add(target.window_label, event, payload, target.handler_ids);
    return;
  }
  for (const auto& target : targets)
    evaluate(target.window_label, event_delivery_script(event, payload, target.handler_ids));
  event_timer_ = g_timeout_add(EVENT_BATCH_MS, &WebViewBackend::on_event_timer, this);
}

// Delivers what was gathered and keeps ticking; a tick that finds nothing ends the timer.
// event_timer_ must be zero by then: deliver_event() would otherwise go on gathering with no timer
// to deliver, and the destructor would remove a source that no longer exists.
gboolean WebViewBackend::on_event_timer(gpointer self) {
  auto* backend = static_cast<WebViewBackend*>(self);
  if (backend->events_.empty()) {
    // A quiet interval: the next event goes out at once again.
    backend->event_timer_ = 0;
    return G_SOURCE_REMOVE;
  }
  for (const auto& [label, script] : backend->events_.take_all()) backend->evaluate(label, script);
  return G_SOURCE_CONTINUE;
}

void WebViewBackend::flush_events(const std::string& label) {
  if (auto script = events_.take(label)) evaluate(label, *script);
}

void WebViewBackend::drop_events(const std::string& label) { events_.drop(label); }

void WebViewBackend::deliver_channel_message(const std::string& window_label, std::uint64_t channel,
                                             std::uint64_t index, const Json& message) {
  // Events raised before this message may still be waiting for the timer. Sending them first keeps
  // the page from seeing the message ahead of them.
  flush_events(window_label);
  evaluate(window_label, channel_message_script(channel, index, message));
}

void WebViewBackend::deliver_channel_end(const std::string& window_label, std::uint64_t channel,
                                         std::uint64_t count) {
  flush_events(window_label);
  evaluate(window_label, channel_end_script(channel, count));
}

std::expected<std::unique_ptr<Tray>, std::string> WebViewBackend::create_tray(TraySettings settings) {
  return create_indicator_tray(std::move(settings));
}

void WebViewBackend::show_notification(std::string title, std::string body) {
  // Held while the notifier works, so run() cannot release it halfway on the main thread. Before
  // run() has made the notifier, or after it has released it, the notification is dropped.
  std::lock_guard lock(services_mutex_);
  if (notifier_) notifier_->show(std::move(title), std::move(body));
}

void WebViewBackend::open_dialog(const std::string& parent_window, OpenDialogOptions options,
                                 std::function<void(std::vector<std::string>)> done) {
  // The parent is looked up when the dialog asks for it, not now: the window may have closed by
  // then, and the dialog gets null.
  auto dialog = create_native_file_dialog([this, parent_window]() -> GtkWindow* {
    WebWindow* window = find(parent_window);
    return window != nullptr ? window->window : nullptr;
  });
  FileDialog* raw = dialog.get();
  // The list must own the dialog before open() is called, because its callback uses the raw
  // pointer to find the entry to erase. Erasing it inside the callback would destroy the function
  // that is still running.
  open_dialogs_.push_back(std::move(dialog));
  raw->open(std::move(options), [this, raw, done = std::move(done)](std::vector<std::string> chosen) {
    done(std::move(chosen));
    // Released after its callback has returned.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pair = static_cast<std::pair<WebViewBackend*, FileDialog*>*>(data);
          std::erase_if(pair->first->open_dialogs_, [&](const auto& kept) { return kept.get() == pair->second; });
          return G_SOURCE_REMOVE;
        },
        new std::pair<WebViewBackend*, FileDialog*>(this, raw),
        [](gpointer data) { delete static_cast<std::pair<WebViewBackend*, FileDialog*>*>(data); });
  });
}

std::expected<void, std::string> WebViewBackend::open_url(const std::string& url) {
  std::shared_ptr<UrlOpener> opener;
  {
    // Not held across the launch, which blocks while the browser starts.
    std::lock_guard lock(services_mutex_);
    // The copied shared_ptr keeps the opener alive through the launch, even if run() drops its own
    // reference meanwhile.
    opener = url_opener_;
  }
  if (!opener) return std::unexpected(std::string("no browser launcher"));
  return opener->open(url);
}

void WebViewBackend::open_outside(const std::string& url) {
  std::shared_ptr<UrlOpener> opener;
  {
    std::lock_guard lock(services_mutex_);
    opener = url_opener_;
  }
  if (!opener) return;
  // Clears away the launches that have ended, so the list does not grow with every link opened.
  join_launches(false);
  // The launcher blocks while the browser starts; keep it off the main thread.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([opener = std::move(opener), url, done] {
    (void)opener->open(url);
    // Set as the thread's last step, so joining a launch that is marked done hardly waits.
    done->store(true);
  });
  std::lock_guard lock(launches_mutex_);
  launches_.push_back(Launch{std::move(thread), std::move(done)});
}

// Joins the launches that are done, or with `all` every one, waiting for those still running.
void WebViewBackend::join_launches(bool all) {
  std::vector<Launch> finished;
  {
    std::lock_guard lock(launches_mutex_);
    // Moves the launches to keep to the front and those to join to the back. With A running, B
    // done and C running, the order becomes A, C, B and only B is taken out; with `all`, the front
    // part is empty.
    auto ended = std::stable_partition(launches_.begin(), launches_.end(),
                                       [all](const Launch& launch) { return !all && !launch.done->load(); });
    finished.insert(finished.end(), std::make_move_iterator(ended), std::make_move_iterator(launches_.end()));
    launches_.erase(ended, launches_.end());
  }
  // Joined after the lock is released, since a join can last as long as a browser takes to start.
  for (auto& launch : finished) launch.thread.join();
}

std::expected<void, std::string> WebViewBackend::check_restart() const { return can_reexec_program(); }

// A successful re-execution replaces the process and does not come back, so reaching the next line
// means it failed, and false is the only result.
bool WebViewBackend::restart_process(const std::vector<std::string>& args) {
  std::string error = reexec_program(args);
  std::fprintf(stderr, "cannot restart: %s\n", error.c_str());
  return false;
}

std::unique_ptr<Backend> make_backend() { return std::make_unique<WebViewBackend>(); }

void use_as_default_backend() { set_default_backend(&make_backend); }

}  // namespace desktop::gtk
