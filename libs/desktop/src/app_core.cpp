/*
 * Routes page calls, window events and work from other threads onto the one main thread, and keeps
 * the application's lifecycle around its loop. Other threads queue functions with post, the
 * backend is woken, and run_main_queue then runs them in order. A page call arrives through
 * handle_ipc, passes a permission check and is answered through a responder that finds its own way
 * back to the main thread. start_on_main_thread initialises plugins and runs the setup hook, exit
 * stops the loop, and finish_after_loop must come last, since it closes the queue and lets go of
 * the backend.
 */
#include "app_core.hpp"

#include <cstdio>

#include <boost/asio/post.hpp>

#include "desktop/args.hpp"
#include "desktop/bridge_script.hpp"
#include "desktop/events.hpp"
#include "desktop/local_data.hpp"
#include "desktop/permissions.hpp"

namespace desktop::detail {

namespace {
constexpr std::string_view MESSAGE_HANDLER = "desktop";
}

// The constructing thread counts as the main thread until claim_main_thread names another. The
// backend is borrowed, not owned.
AppCore::AppCore(Context context, std::vector<std::string> args, Backend& backend)
    : context_(std::move(context)),
      args_(std::move(args)),
      main_thread_(std::this_thread::get_id()),
      backend_(&backend) {}

std::expected<std::filesystem::path, std::string> AppCore::local_data_dir() const {
  std::lock_guard lock(data_dir_mutex_);
  if (data_dir_) return *data_dir_;
  auto dir = resolve_local_data_dir(context_.config.identifier);
  // Only a success is cached, so a failed lookup is tried again on the next call.
  if (dir) data_dir_ = *dir;
  return dir;
}

std::string AppCore::page_script() const {
  std::string script = bridge_script(MESSAGE_HANDLER);
  for (const auto& plugin : builder_plugins) script += plugin->init_script() + "\n";
  for (const auto& plugin : plugins_) script += plugin->init_script() + "\n";
  return script;
}

bool AppCore::post(std::function<void()> fn) {
  bool wake = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_closed_) return false;
    queue_.push_back(std::move(fn));
    // One wake covers a whole batch: of three posts made before the main thread drains the queue,
    // only the first calls wake.
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) {
    // The shared lock keeps finish_after_loop from clearing backend_ between the null check and
    // the wake.
    std::shared_lock lock(backend_mutex_);
    if (backend_ != nullptr) backend_->wake();
  }
  return true;
}

void AppCore::run_main_queue() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue_mutex_);
    // The batch is taken out under the lock and run without it, so a queued function may itself
    // call post. What it posts goes into the next batch, and because wake_pending_ is already
    // false it causes a new wake.
    batch.swap(queue_);
    wake_pending_ = false;
  }
  for (auto& fn : batch) fn();
}

Responder AppCore::make_responder(const std::string& command, std::function<void(Reply)> reply) {
  // The page's reply function belongs to the main thread: it is moved there to run and die.
  auto slot = std::make_shared<std::function<void(Reply)>>(std::move(reply));
  std::weak_ptr<AppCore> weak = weak_from_this();
  return Responder(command, [weak, slot](Reply answer) {
    auto core = weak.lock();
    // An emptied slot means the reply was already handed on, so a second answer is dropped. The
    // weak pointer keeps an unanswered responder from holding the core alive.
    if (!core || !*slot) return;
    auto deliver = [fn = std::move(*slot), answer = std::move(answer)]() mutable { fn(std::move(answer)); };
    *slot = nullptr;
    if (core->on_main_thread()) {
      deliver();
      return;
    }
    core->post(std::move(deliver));
  });
}

void AppCore::handle_ipc(IpcRequest request) {
  CommandMessage msg;
  msg.name = std::move(request.name);
  // Absent arguments become an empty object, so commands can look up keys without checking for
  // null.
  msg.args = request.args.is_null() ? Json::object() : std::move(request.args);
  msg.window_label = std::move(request.window_label);
  msg.origin = std::move(request.origin);
  msg.responder = make_responder(msg.name, std::move(request.reply));
  msg.app = AppHandle(shared_from_this());

  if (msg.name.starts_with("plugin:")) {
    // The check comes before any dispatch, so the built-in commands need a grant just as plugin
    // commands do.
    auto grant = check_plugin_command(context_.permissions, msg.name, msg.window_label, msg.origin);
    if (!grant) {
      msg.responder.reject(std::move(grant.error()));
      return;
    }
    msg.scope = std::move(grant->scope);
    msg.global_scope = std::move(grant->global_scope);
    if (handle_builtin(msg)) return;
    std::string command(plugin_command_of(msg.name));
    if (Plugin* plugin = find_plugin(plugin_name_of(msg.name)); plugin && plugin->handle(command, msg)) return;
    msg.responder.reject(msg.name + " is not available in this build");
    return;
  }

  if (auto allowed = check_app_command(context_.permissions, msg.name, msg.window_label, msg.origin); !allowed) {
    msg.responder.reject(std::move(allowed.error()));
    return;
  }
  bool known = invoke_handler && invoke_handler(msg);
  // A handler may answer and still return false; its own answer then stands.
  if (!known && !msg.responder.answered()) msg.responder.reject(command_not_found(msg.name));
}

// True means the command was recognised, not that it succeeded: a rejected call returns true as
// well, which stops handle_ipc from looking further.
bool AppCore::handle_builtin(CommandMessage& msg) {
  const std::string& name = msg.name;
  if (name == "plugin:app|version") {
    msg.responder.resolve(context_.package.version);
    return true;
  }
  if (name == "plugin:app|name") {
    msg.responder.resolve(context_.package.name);
    return true;
  }
  if (name == "plugin:app|identifier") {
    msg.responder.resolve(context_.config.identifier);
    return true;
  }
  if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
    bool listen = name == "plugin:event|listen";
    auto event = arg_or_reject<std::string>(msg, "event");
    if (!event) return true;
    if (!is_valid_event_name(*event)) {
      msg.responder.reject("invalid event name: " + *event);
      return true;
    }
    auto handler = arg_or_reject<std::uint64_t>(msg, listen ? "handler" : "eventId");
    if (!handler) return true;
    if (listen) {
      listeners_.listen(msg.window_label, *event, *handler);
      // The page's handler number doubles as the listener's id: listening with handler 7 resolves
      // to 7, and unlisten later passes 7 as eventId.
      msg.responder.resolve(*handler);
    } else {
      listeners_.unlisten(msg.window_label, *event, *handler);
      msg.responder.resolve(nullptr);
    }
    return true;
  }
  if (name == "plugin:window|start_dragging") {
    auto done = backend_->window_op(msg.window_label, WindowOp::start_dragging);
    if (done) {
      msg.responder.resolve(nullptr);
    } else {
      msg.responder.reject(std::move(done.error()));
    }
    return true;
  }
  return false;
}

Plugin* AppCore::find_plugin(std::string_view name) const {
  for (const auto& plugin : builder_plugins)
    if (plugin->name() == name) return plugin.get();
  for (const auto& plugin : plugins_)
    if (plugin->name() == name) return plugin.get();
  return nullptr;
}

void AppCore::handle_window_event(const std::string& label, WindowEvent& event) {
  Window window(weak_from_this(), label);
  // Handlers run before the clean-up below, so during a destroyed event find_window still finds
  // the label. Once it is erased, create_window accepts the label again.
  for (const auto& handler : window_event_handlers) handler(window, event);
  if (event.kind() == WindowEvent::Kind::destroyed) {
    listeners_.forget_window(label);
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
  }
}

void AppCore::page_reset(const std::string& window_label) { listeners_.forget_window(window_label); }

void AppCore::request_exit(int code) { exit(code, false); }

std::expected<void, std::string> AppCore::emit(std::string_view event, Json payload) {
  if (!is_valid_event_name(event)) return std::unexpected("invalid event name: " + std::string(event));
  // Targets are looked up when the function runs, not when emit is called, so a listener
  // registered in between still gets the event. Success means queued, not delivered.
  bool queued = post([this, name = std::string(event), payload = std::move(payload)] {
    if (backend_ == nullptr) return;
    backend_->deliver_event(name, payload, listeners_.targets(name));
  });
  if (!queued) return std::unexpected(std::string(STOPPED));
  return {};
}

std::optional<std::string> AppCore::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return *it;
}

std::expected<void, std::string> AppCore::create_window(const WindowConfig& config) {
  if (config.label.empty()) return std::unexpected(std::string("a window needs a label"));
  if (find_window(config.label)) return std::unexpected("a window labelled \"" + config.label + "\" already exists");
  if (backend_ == nullptr) return std::unexpected(std::string(STOPPED));
  auto created = backend_->create_window(config);
  if (!created) return created;
  std::lock_guard lock(windows_mutex_);
  // Recorded only after the backend succeeded, so a failed creation leaves the label free for
  // another try.
  windows_.insert(config.label);
  return {};
}

std::expected<std::size_t, std::string> AppCore::create_tray(TraySettings settings) {
  if (backend_ == nullptr) return std::unexpected(std::string(STOPPED));
  auto icon = backend_->create_tray(std::move(settings));
  if (!icon) return std::unexpected(std::move(icon.error()));
  std::lock_guard lock(trays_mutex_);
  trays_.push_back(std::move(*icon));
  // The index serves as the tray's handle. It stays valid because trays are only appended until
  // shutdown empties the list.
  return trays_.size() - 1;
}

void AppCore::with_tray(std::size_t tray, const std::function<void(Tray&)>& fn) {
  // The lock is held while fn runs, so fn must not call with_tray or create_tray.
  std::lock_guard lock(trays_mutex_);
  if (tray < trays_.size() && trays_[tray]) fn(*trays_[tray]);
}

std::expected<void, std::string> AppCore::register_plugin(std::unique_ptr<Plugin> plugin) {
  if (!plugin) return std::unexpected(std::string("no plugin"));
  if (find_plugin(plugin->name())) return std::unexpected("the plugin " + plugin->name() + " is already registered");
  if (auto ready = plugin->initialize(AppHandle(shared_from_this())); !ready) return ready;
  // Added only once initialised: a plugin that fails is destroyed without a shutdown call, and
  // find_plugin does not see it during its own initialize.
  plugins_.push_back(std::move(plugin));
  return {};
}

void AppCore::exit(int code, bool restart) {
  auto stop = [this, code, restart] {
    // The first exit wins: exit(0) followed by exit(1) ends with code 0, and the plugins are shut
    // down once.
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    restart_ = restart;
    shut_down_plugins();
    if (backend_ != nullptr) backend_->quit();
  };
  if (on_main_thread()) {
    stop();
    return;
  }
  post(stop);
}

// Reverse order of start: with builder plugins A and B and a later registered C, the calls go C,
// B, A.
void AppCore::shut_down_plugins() {
  for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) (*it)->shutdown();
  for (auto it = builder_plugins.rbegin(); it != builder_plugins.rend(); ++it) (*it)->shutdown();
}

void AppCore::start_on_main_thread() {
  AppHandle handle(shared_from_this());
  for (const auto& plugin : builder_plugins) {
    if (auto ready = plugin->initialize(handle); !ready) {
      std::fprintf(stderr, "error while starting the %s plugin: %s\n", plugin->name().c_str(), ready.error().c_str());
      // This exit shuts down every builder plugin, including those whose initialize has not run,
      // so shutdown must cope with that.
      exit(1, false);
      return;
    }
  }
  if (!setup_hook) return;
  if (auto done = setup_hook(handle); !done) {
    std::fprintf(stderr, "error while running the setup hook: %s\n", done.error().c_str());
    exit(1, false);
  }
}

void AppCore::finish_after_loop() {
  if (!exiting_) {  // the loop ended by itself
    exiting_ = true;
    shut_down_plugins();
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    // Closing and emptying under one lock leaves no gap in which a function could be queued and
    // never run or dropped.
    queue_closed_ = true;
    dropped.swap(queue_);
  }
  // Destroying a function queued by call_on_main breaks its promise, which wakes the waiting
  // thread with an error. This happens outside the lock, since destructors may call post.
  dropped.clear();  // waiting callers learn that the application stopped
  std::vector<std::unique_ptr<Tray>> trays;
  {
    std::lock_guard lock(trays_mutex_);
    trays.swap(trays_);
  }
  trays.clear();
  plugins_.clear();
  builder_plugins.clear();
  {
    std::lock_guard lock(windows_mutex_);
    windows_.clear();
  }
  // The exclusive lock waits for calls still running inside with_backend or post; later ones find
  // nullptr.
  std::unique_lock lock(backend_mutex_);
  backend_ = nullptr;
}

void AppCore::set_task_executor(boost::asio::any_io_executor executor) {
  std::lock_guard lock(tasks_mutex_);
  tasks_ = std::move(executor);
}

boost::asio::any_io_executor AppCore::task_executor() const {
  std::lock_guard lock(tasks_mutex_);
  return tasks_ ? *tasks_ : boost::asio::any_io_executor();
}

void AppCore::spawn_task(std::function<void()> fn) {
  std::lock_guard lock(tasks_mutex_);
  if (!tasks_) return;
  // Asio's post never runs fn inside this call, so fn does not run under this thread's hold on
  // tasks_mutex_. Without an executor the task is silently dropped.
  boost::asio::post(*tasks_, std::move(fn));
}

}  // namespace desktop::detail
