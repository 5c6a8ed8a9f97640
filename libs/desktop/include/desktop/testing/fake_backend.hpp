#pragma once
// A backend without a desktop, for tests: it records what the framework asks of it and lets a
// test play the user (window events, tray clicks) and the page (command calls).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/application.hpp"
#include "desktop/backend.hpp"

namespace desktop::testing {

struct RecordedEvent {
  std::string name;
  Json payload;
  std::vector<EventTarget> targets;  // listeners it reached
};

struct RecordedChannelMessage {
  std::string window_label;
  std::uint64_t channel = 0;
  std::uint64_t index = 0;
  Json message;  // null for the end marker
  bool end = false;
};

struct RecordedNotification {
  std::string title;
  std::string body;
  friend bool operator==(const RecordedNotification&, const RecordedNotification&) = default;
};

struct FakeWindow {
  WindowConfig config;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  std::string title;
};

class FakeBackend : public Backend {
 public:
  FakeBackend();
  ~FakeBackend() override;

  // Backend.
  void attach(BackendHost& host) override;
  void run(std::function<void()> on_ready) override;
  void quit() override;
  void wake() override;
  std::expected<void, std::string> create_window(const WindowConfig& config) override;
  std::expected<void, std::string> window_op(const std::string& label, WindowOp op) override;
  std::expected<bool, std::string> window_query(const std::string& label, WindowQuery query) override;
  void deliver_event(const std::string& event, const Json& payload,
                     const std::vector<EventTarget>& targets) override;
  void deliver_channel_message(const std::string& window_label, std::uint64_t channel,
                               std::uint64_t index, const Json& message) override;
  void deliver_channel_end(const std::string& window_label, std::uint64_t channel,
                           std::uint64_t count) override;
  std::expected<std::unique_ptr<Tray>, std::string> create_tray(TraySettings settings) override;
  void show_notification(std::string title, std::string body) override;
  void open_dialog(const std::string& parent_window, OpenDialogOptions options,
                   std::function<void(std::vector<std::string>)> done) override;
  std::expected<void, std::string> open_url(const std::string& url) override;
  std::expected<void, std::string> check_restart() const override;
  bool restart_process(const std::vector<std::string>& args) override;

  // What happened, in order (any thread).
  std::vector<RecordedEvent> events() const;
  std::vector<std::string> event_names() const;
  std::vector<RecordedChannelMessage> channel_messages() const;
  std::optional<FakeWindow> window(const std::string& label) const;
  std::vector<std::string> window_labels() const;
  bool has_tray() const;
  std::vector<MenuEntry> tray_menu() const;  // with the current texts and enabled states
  std::optional<TraySettings> tray_settings() const;  // as created, with the current tooltip, without the handler
  std::vector<RecordedNotification> notifications() const;
  std::vector<std::string> opened_urls() const;
  std::vector<OpenDialogOptions> dialogs() const;
  bool restart_requested() const;
  std::vector<std::string> restart_args() const;
  int quit_count() const;

  // Failure injection (any thread).
  void fail_window_calls(bool fail);  // window ops and queries answer errors
  void fail_tray_creation(bool fail);
  void fail_window_creation(bool fail);
  void fail_open_url(bool fail);
  void fail_restart(bool fail);  // check_restart answers an error
  // What the next dialogs answer: the chosen paths, none for "cancelled" (the default).
  void set_dialog_answer(std::vector<std::string> paths);

  // Playing the page and the user (any thread; carried out on the main thread).
  std::future<Reply> invoke(std::string name, Json args = Json::object(), std::string window_label = "main",
                            std::string origin = std::string(LOCAL_ORIGIN));
  // The page's call as the text it posts, read as the desktop bridge reads it (so that repeated
  // keys and the members' order reach the commands); a text that is no call answers an error.
  std::future<Reply> invoke_text(std::string call_text, std::string window_label = "main",
                                 std::string origin = std::string(LOCAL_ORIGIN));
  // Delivers a window event; the future answers whether a close request was prevented.
  std::future<bool> send_window_event(std::string label, WindowEvent event);
  // The user closes the window: a close request; unless prevented, the window goes away.
  std::future<bool> user_close(std::string label);
  // The user minimises the window: it is minimised, then a resize event is delivered.
  std::future<void> user_minimize(std::string label);
  std::future<void> user_focus(std::string label, bool focused);
  std::future<void> click_tray_item(std::string id);
  // Runs `fn` on the main thread and waits for it.
  void run_on_main(std::function<void()> fn);

 private:
  void post(std::function<void()> fn);

  mutable std::mutex mutex_;
  std::condition_variable wakeup_;
  std::deque<std::function<void()>> work_;
  bool host_work_ = false;
  bool quit_ = false;
  BackendHost* host_ = nullptr;

  std::vector<RecordedEvent> events_;
  std::vector<RecordedChannelMessage> channel_messages_;
  std::map<std::string, FakeWindow> windows_;
  std::optional<TraySettings> tray_;
  std::vector<RecordedNotification> notifications_;
  std::vector<std::string> opened_urls_;
  std::vector<OpenDialogOptions> dialogs_;
  std::vector<std::string> dialog_answer_;
  bool restart_requested_ = false;
  std::vector<std::string> restart_args_;
  int quit_count_ = 0;
  bool fail_window_calls_ = false;
  bool fail_tray_ = false;
  bool fail_window_creation_ = false;
  bool fail_open_url_ = false;
  bool fail_restart_ = false;
};

// An application running on a thread of its own (its main thread) over a FakeBackend.
class FakeApp {
 public:
  // Builds `builder` with a fake backend and `context`, runs it, and waits until setup is done.
  FakeApp(Builder builder, Context context, std::vector<std::string> args = {"app"});
  ~FakeApp();  // exits (code 0) if still running, then waits for the end
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  FakeBackend& backend() { return *backend_; }
  AppHandle handle() const { return handle_; }
  // Calls a command as the page would and waits for the answer.
  Reply invoke(std::string name, Json args = Json::object(), std::string window_label = "main",
               std::string origin = std::string(LOCAL_ORIGIN));
  Reply invoke_text(std::string call_text, std::string window_label = "main",
                    std::string origin = std::string(LOCAL_ORIGIN));
  // Waits until the application has ended; its exit code.
  int wait_for_exit();
  bool running() const;

 private:
  FakeBackend* backend_ = nullptr;
  std::optional<Application> app_;
  AppHandle handle_;
  std::thread main_;
  std::promise<int> exit_code_;
  std::shared_future<int> exited_;
};

// Waits for `future` (bounded, so that a lost answer fails the test instead of hanging it).
template <class T>
T wait_for(std::future<T>& future) {
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    throw std::runtime_error("no answer within 30 s");
  return future.get();
}

}  // namespace desktop::testing
