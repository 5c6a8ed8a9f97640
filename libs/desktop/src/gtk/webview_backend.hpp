#pragma once
// The GTK backend's state: one web context for all windows, and per window its GtkWindow and
// web view. Main thread only, except wake(), show_notification() and open_url().

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/backend.hpp"
#include "desktop/file_dialog.hpp"
#include "desktop/notifier.hpp"
#include "desktop/url_opener.hpp"
#include "event_batch.hpp"

namespace desktop::gtk {

struct WebWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool minimized = false;
  int width = 0;
  int height = 0;
  // The last primary-button press on the page, which a drag starts from.
  guint press_button = 0;
  double press_x_root = 0;
  double press_y_root = 0;
  guint32 press_time = 0;
};

class WebViewBackend : public Backend {
 public:
  WebViewBackend();
  ~WebViewBackend() override;

  void attach(BackendHost& host) override { host_ = &host; }
  void run(std::function<void()> on_ready) override;
  void quit() override;
  void wake() override;

  std::expected<void, std::string> create_window(const WindowConfig& config) override;
  std::expected<void, std::string> window_op(const std::string& label, WindowOp op) override;
  std::expected<bool, std::string> window_query(const std::string& label, WindowQuery query) override;

  void deliver_event(const std::string& event, const Json& payload, const std::vector<EventTarget>& targets) override;
  void deliver_channel_message(const std::string& window_label, std::uint64_t channel, std::uint64_t index,
                               const Json& message) override;
  void deliver_channel_end(const std::string& window_label, std::uint64_t channel, std::uint64_t count) override;

  std::expected<std::unique_ptr<Tray>, std::string> create_tray(TraySettings settings) override;
  void show_notification(std::string title, std::string body) override;
  void open_dialog(const std::string& parent_window, OpenDialogOptions options,
                   std::function<void(std::vector<std::string>)> done) override;
  std::expected<void, std::string> open_url(const std::string& url) override;
  std::expected<void, std::string> check_restart() const override;
  bool restart_process(const std::vector<std::string>& args) override;

  // Called by the signal handlers.
  BackendHost& host() { return *host_; }
  bool automation() const { return automation_; }
  WebWindow* find(const std::string& label);
  WebWindow* find(WebKitWebView* view);
  WebWindow* first_window();
  void evaluate(const std::string& label, const std::string& script);
  // Hands the window's gathered events to its page now: whatever reaches the page next (a
  // command's answer, a channel message) must come after them.
  void flush_events(const std::string& label);
  // A page went away: the events gathered for it are dropped.
  void drop_events(const std::string& label);
  void forget(WebWindow* window);
  void open_outside(const std::string& url);

 private:
  std::expected<void, std::string> prepare_context();
  static gboolean on_event_timer(gpointer self);

  // An event reaches its page at once when the pages have had none for EVENT_BATCH_MS; the
  // events that follow within that time are gathered and delivered together when it ends.
  detail::EventBatch events_;
  guint event_timer_ = 0;

  BackendHost* host_ = nullptr;
  bool automation_ = false;
  bool quit_requested_ = false;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<WebWindow>> windows_;
  std::vector<std::unique_ptr<FileDialog>> open_dialogs_;
  std::mutex services_mutex_;
  std::unique_ptr<Notifier> notifier_;
  // Shared with launches in flight, which use it without holding the lock.
  std::shared_ptr<UrlOpener> url_opener_;
  // Launches of links the page opened outside; joined before the backend goes.
  struct Launch {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex launches_mutex_;
  std::vector<Launch> launches_;
  void join_launches(bool all);
};

}  // namespace desktop::gtk
