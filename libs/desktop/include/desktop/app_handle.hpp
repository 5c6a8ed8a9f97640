#pragma once
// The application handle: cheap to copy, usable from any thread for the life of the process.
// Calls that touch windows, the tray or the web view are carried out on the main thread; from
// another thread the caller waits for the result. Once the application has stopped they answer
// an error (or do nothing, for those without a result).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "desktop/context.hpp"
#include "desktop/file_dialog.hpp"
#include "desktop/state.hpp"
#include "desktop/tray.hpp"
#include "desktop/window.hpp"

namespace desktop {

using Json = nlohmann::ordered_json;
class Plugin;

namespace detail {
class AppCore;
}

// A tray icon created through the handle; usable from any thread while the application runs
// (afterwards the calls do nothing). The icon itself belongs to the application.
class TrayHandle {
 public:
  TrayHandle() = default;
  TrayHandle(std::weak_ptr<detail::AppCore> core, std::size_t id) : core_(std::move(core)), id_(id) {}
  void set_item_text(std::string id, std::string text) const;
  void set_item_enabled(std::string id, bool enabled) const;
  void set_tooltip(std::string text) const;

 private:
  std::weak_ptr<detail::AppCore> core_;
  std::size_t id_ = 0;
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

  // Sends a named event with a JSON payload to every listener of every page. Events from one
  // thread arrive in the order they were emitted. Names: letters, digits, "-", "/", ":", "_".
  std::expected<void, std::string> emit(std::string_view event, Json payload) const;

  std::optional<Window> get_window(std::string_view label) const;
  // Main thread (setup): creates and shows (unless hidden) a window with a web view.
  std::expected<Window, std::string> create_window(const WindowConfig& config) const;

  // Asks the application to end: plugins shut down, the event loop ends, the process exits
  // with `code`.
  void exit(int code) const;
  // Ends like exit(0), then starts the program again with the same arguments. When the program
  // cannot be started anew, answers why and changes nothing.
  std::expected<void, std::string> restart() const;

  // $XDG_DATA_HOME/<identifier> (default ~/.local/share/<identifier>), created user-only.
  std::expected<std::filesystem::path, std::string> local_data_dir() const;

  // Queues `fn` for the main thread; false when the application has stopped.
  bool run_on_main_thread(std::function<void()> fn) const;
  bool is_main_thread() const;

  // Where task commands run: the asynchronous runtime's worker threads.
  boost::asio::any_io_executor task_executor() const;
  void spawn_task(std::function<void()> fn) const;

  // Main thread (setup).
  std::expected<TrayHandle, std::string> create_tray(TraySettings settings) const;
  // Any thread; never blocks; a notification that cannot be shown is dropped.
  void show_notification(std::string title, std::string body) const;
  // Opens a URL in the user's default browser. Blocks while the system starts it: call it from
  // a task, not the main thread.
  std::expected<void, std::string> open_url(const std::string& url) const;
  // Any thread. `done` runs on the main thread with the chosen paths, none when cancelled.
  void open_dialog(const std::string& parent_window, OpenDialogOptions options,
                   std::function<void(std::vector<std::string>)> done) const;

  // Main thread: adds a plugin at run time.
  std::expected<void, std::string> register_plugin(std::unique_ptr<Plugin> plugin) const;

  const Context& context() const;
  // The program's command-line arguments, its own path first.
  const std::vector<std::string>& args() const;

  StateStore& states() const;
  template <class T>
  bool manage(T value) const {
    return states().manage<T>(std::move(value));
  }
  template <class T>
  T& state() const {
    return states().get<T>();
  }
  template <class T>
  T* try_state() const {
    return states().try_get<T>();
  }

  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  detail::AppCore& checked_core() const;
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace desktop
