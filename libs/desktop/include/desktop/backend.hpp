#pragma once
// What a platform backend (GTK + WebKitGTK, or the fake for tests) does for the framework, and
// what the framework offers the backend in return. Unless a comment says otherwise, every call
// in both directions happens on the main thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/context.hpp"
#include "desktop/file_dialog.hpp"
#include "desktop/reply.hpp"
#include "desktop/tray.hpp"
#include "desktop/window.hpp"

namespace desktop {

// The scheme and origin of pages served from the embedded assets.
inline constexpr std::string_view ASSET_SCHEME = "app";
inline constexpr std::string_view LOCAL_ORIGIN = "app://localhost";

// One call that a page made through the bridge.
struct IpcRequest {
  std::string name;
  Json args = Json::object();
  std::string window_label;
  std::string origin;  // origin of the calling page
  // Delivers the answer to the page; called once, on the main thread.
  std::function<void(Reply)> reply;
};

// The listeners of one event in one window.
struct EventTarget {
  std::string window_label;
  std::vector<std::uint64_t> handler_ids;
};

class BackendHost {
 public:
  virtual ~BackendHost() = default;
  virtual const Context& context() const = 0;
  virtual const std::vector<std::string>& args() const = 0;
  virtual std::expected<std::filesystem::path, std::string> local_data_dir() const = 0;
  // The script to run in every page at document start: the bridge, then the plugins' scripts.
  virtual std::string page_script() const = 0;
  virtual void handle_ipc(IpcRequest request) = 0;
  // Handlers may call event.prevent_close() on a close request.
  virtual void handle_window_event(const std::string& label, WindowEvent& event) = 0;
  // A window's page starts loading anew: its event listeners are gone.
  virtual void page_reset(const std::string& window_label) = 0;
  // Runs the work queued for the main thread; the backend calls it after wake().
  virtual void run_main_queue() = 0;
  // Ends the application as AppHandle::exit does.
  virtual void request_exit(int code) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual void attach(BackendHost& host) = 0;
  // Owns the calling thread (the main thread) until quit(); calls on_ready once the loop runs.
  virtual void run(std::function<void()> on_ready) = 0;
  virtual void quit() = 0;
  // Any thread: have run_main_queue() called soon on the main thread.
  virtual void wake() = 0;

  virtual std::expected<void, std::string> create_window(const WindowConfig& config) = 0;
  virtual std::expected<void, std::string> window_op(const std::string& label, WindowOp op) = 0;
  virtual std::expected<bool, std::string> window_query(const std::string& label, WindowQuery query) = 0;

  // Hands an event to its listeners' pages (targets may be empty: nobody listens).
  virtual void deliver_event(const std::string& event, const Json& payload,
                             const std::vector<EventTarget>& targets) = 0;
  virtual void deliver_channel_message(const std::string& window_label, std::uint64_t channel,
                                       std::uint64_t index, const Json& message) = 0;
  // The end marker: `count` messages were sent before it.
  virtual void deliver_channel_end(const std::string& window_label, std::uint64_t channel,
                                   std::uint64_t count) = 0;

  virtual std::expected<std::unique_ptr<Tray>, std::string> create_tray(TraySettings settings) = 0;
  // Any thread; never blocks. A notification that cannot be shown is dropped.
  virtual void show_notification(std::string title, std::string body) = 0;
  // `done` runs on the main thread with the chosen paths, none when cancelled.
  virtual void open_dialog(const std::string& parent_window, OpenDialogOptions options,
                           std::function<void(std::vector<std::string>)> done) = 0;
  // Blocks while the system starts the handler: call it from a task, not the main thread.
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;

  // Before a restart ends the loop: whether the program can be started anew, with the reason
  // when not, so that a restart that cannot work is refused while the program still runs.
  virtual std::expected<void, std::string> check_restart() const = 0;
  // After the loop ended for a restart: replaces the process by a new start of the program.
  // Returns only if that failed (false), or, in the fake, to let the test see it (true).
  virtual bool restart_process(const std::vector<std::string>& args) = 0;
};

}  // namespace desktop
