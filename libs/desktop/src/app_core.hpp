#pragma once
// The shared heart of a running application, behind AppHandle, Window, Tray and Channel.

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "desktop/application.hpp"
#include "desktop/backend.hpp"
#include "desktop/plugin.hpp"
#include "desktop/state.hpp"
#include "desktop/tray.hpp"
#include "event_registry.hpp"

namespace desktop::detail {

inline constexpr std::string_view STOPPED = "the application is not running";

class AppCore : public BackendHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(Context context, std::vector<std::string> args, Backend& backend);

  // BackendHost.
  const Context& context() const override { return context_; }
  const std::vector<std::string>& args() const override { return args_; }
  std::expected<std::filesystem::path, std::string> local_data_dir() const override;
  std::string page_script() const override;
  void handle_ipc(IpcRequest request) override;
  void handle_window_event(const std::string& label, WindowEvent& event) override;
  void page_reset(const std::string& window_label) override;
  void run_main_queue() override;
  void request_exit(int code) override;

  // Queues `fn` for the main thread, in order; false once the application has stopped.
  bool post(std::function<void()> fn);
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_.load(); }

  // Runs `fn` on the main thread and waits for its result (at once when called there).
  template <class R>
  std::expected<R, std::string> call_on_main(std::function<std::expected<R, std::string>()> fn) {
    if (on_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<std::expected<R, std::string>>>();
    auto future = promise->get_future();
    if (!post([promise = std::move(promise), fn = std::move(fn)] { promise->set_value(fn()); }))
      return std::unexpected(std::string(STOPPED));
    try {
      return future.get();
    } catch (const std::future_error&) {  // dropped at shutdown
      return std::unexpected(std::string(STOPPED));
    }
  }

  // Main thread: the backend while the application runs, else nullptr.
  Backend* backend() const { return backend_; }
  // Any thread: runs `fn` with the backend unless the application has stopped.
  template <class R>
  std::expected<R, std::string> with_backend(const std::function<std::expected<R, std::string>(Backend&)>& fn) {
    std::shared_lock lock(backend_mutex_);
    if (backend_ == nullptr) return std::unexpected(std::string(STOPPED));
    return fn(*backend_);
  }

  std::expected<void, std::string> emit(std::string_view event, Json payload);
  std::optional<std::string> find_window(std::string_view label) const;
  std::expected<void, std::string> create_window(const WindowConfig& config);
  std::expected<std::size_t, std::string> create_tray(TraySettings settings);
  // Any thread: runs `fn` with the tray while the application runs.
  void with_tray(std::size_t tray, const std::function<void(Tray&)>& fn);
  std::expected<void, std::string> register_plugin(std::unique_ptr<Plugin> plugin);
  void exit(int code, bool restart);

  StateStore& states() { return states_; }

  // Task commands.
  void set_task_executor(boost::asio::any_io_executor executor);
  boost::asio::any_io_executor task_executor() const;
  void spawn_task(std::function<void()> fn);

  // Application's parts, set by the builder.
  std::vector<std::unique_ptr<Plugin>> builder_plugins;
  SetupHook setup_hook;
  InvokeHandler invoke_handler;
  std::vector<WindowEventHandler> window_event_handlers;

  // Run by Application::run.
  void start_on_main_thread();
  void finish_after_loop();
  int exit_code() const { return exit_code_; }
  bool restart_requested() const { return restart_; }
  void claim_main_thread() { main_thread_ = std::this_thread::get_id(); }

 private:
  bool handle_builtin(CommandMessage& msg);
  Plugin* find_plugin(std::string_view name) const;
  Responder make_responder(const std::string& command, std::function<void(Reply)> reply);
  void shut_down_plugins();

  const Context context_;
  const std::vector<std::string> args_;
  std::atomic<std::thread::id> main_thread_;

  mutable std::shared_mutex backend_mutex_;
  Backend* backend_;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool wake_pending_ = false;
  bool queue_closed_ = false;

  mutable std::mutex windows_mutex_;
  std::set<std::string, std::less<>> windows_;

  StateStore states_;
  std::vector<std::unique_ptr<Plugin>> plugins_;  // main thread
  std::mutex trays_mutex_;
  std::vector<std::unique_ptr<Tray>> trays_;  // created and destroyed on the main thread
  EventRegistry listeners_;                       // main thread

  mutable std::mutex tasks_mutex_;
  std::optional<boost::asio::any_io_executor> tasks_;

  mutable std::mutex data_dir_mutex_;
  mutable std::optional<std::filesystem::path> data_dir_;

  bool exiting_ = false;  // main thread
  int exit_code_ = 0;
  bool restart_ = false;
};

}  // namespace desktop::detail
