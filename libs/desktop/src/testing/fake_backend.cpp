/*
 * Simulates the desktop in memory so that tests can run an application without real windows, a
 * tray or a browser. Calls from the application change or extend records, and tests read these
 * back as copies. One thread runs the loop in run(); user actions and invokes are posted to it as
 * closures, and their futures report the result. mutex_ guards the records, flags and queue, and
 * it is released before handlers or posted closures run. FakeApp puts the loop on its own thread
 * and joins it at the end.
 */
#include "desktop/testing/fake_backend.hpp"

#include "desktop/page_call.hpp"

namespace desktop::testing {

namespace {

// Changes the recorded settings in place, as a real tray changes its menu.
class FakeTray : public Tray {
 public:
  FakeTray(std::mutex& mutex, std::optional<TraySettings>& settings) : mutex_(mutex), settings_(settings) {}
  void set_item_text(std::string id, std::string text) override {
    change(id, [&](MenuEntry& entry) { entry.text = text; });
  }
  void set_item_enabled(std::string id, bool enabled) override {
    change(id, [&](MenuEntry& entry) { entry.enabled = enabled; });
  }
  void set_tooltip(std::string text) override {
    std::lock_guard lock(mutex_);
    if (settings_) settings_->tooltip = std::move(text);
  }

 private:
  // Runs fn under the lock on every non-separator entry with this id. An unknown id or an absent
  // tray changes nothing and reports nothing. fn must not call back into the backend, as the mutex
  // is not recursive.
  template <class Fn>
  void change(const std::string& id, Fn fn) {
    std::lock_guard lock(mutex_);
    if (!settings_) return;
    for (auto& entry : settings_->menu)
      if (!entry.separator && entry.id == id) fn(entry);
  }
  // Both members refer into the backend, so the backend must outlive the tray object. Since
  // settings_ refers to the optional itself, an older FakeTray acts on whatever tray was created
  // last.
  std::mutex& mutex_;
  std::optional<TraySettings>& settings_;
};

}  // namespace

FakeBackend::FakeBackend() = default;
FakeBackend::~FakeBackend() = default;

void FakeBackend::attach(BackendHost& host) { host_ = &host; }

void FakeBackend::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (quit_) return;  // dropped: waiting callers see a broken promise
  work_.push_back(std::move(fn));
  wakeup_.notify_all();
}

// Runs on_ready first, without the lock, so it may call the backend; work it posts waits for the
// first turn. Each turn takes the whole queue, so a function posted by a running function waits
// for the next turn. quit() does not cut a batch short, because quit_ is checked only between
// turns.
void FakeBackend::run(std::function<void()> on_ready) {
  on_ready();
  std::unique_lock lock(mutex_);
  while (true) {
    wakeup_.wait(lock, [&] { return quit_ || host_work_ || !work_.empty(); });
    if (quit_) break;
    // Cleared before the host queue runs, so a wake() during run_main_queue() sets it again and
    // gets another turn. Several wakes before this point merge into one.
    bool host_work = std::exchange(host_work_, false);
    auto batch = std::move(work_);
    work_.clear();
    lock.unlock();
    // Host work goes ahead of posted functions. An empty posted function therefore works as a
    // barrier for host work announced before it.
    if (host_work) host_->run_main_queue();
    for (auto& fn : batch) fn();
    lock.lock();
  }
  // Leftover closures are destroyed with the lock released, because their destructors may run
  // other code. Promises they own break, which ends the wait of their callers.
  auto dropped = std::move(work_);
  work_.clear();
  lock.unlock();
  dropped.clear();
}

void FakeBackend::quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  ++quit_count_;
  wakeup_.notify_all();
}

void FakeBackend::wake() {
  std::lock_guard lock(mutex_);
  host_work_ = true;
  wakeup_.notify_all();
}

std::expected<void, std::string> FakeBackend::create_window(const WindowConfig& config) {
  std::lock_guard lock(mutex_);
  if (fail_window_creation_) return std::unexpected(std::string("fake: window creation fails"));
  FakeWindow window{config, config.visible, false, config.visible, config.title};
  // A second window with the same label replaces the first record; duplicates are not refused at
  // this level.
  windows_[config.label] = window;
  return {};
}

std::expected<void, std::string> FakeBackend::window_op(const std::string& label, WindowOp op) {
  std::lock_guard lock(mutex_);
  if (fail_window_calls_) return std::unexpected(std::string("fake: window calls fail"));
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("fake: no window " + label);
  auto& window = it->second;
  switch (op) {
    case WindowOp::show:
      window.visible = true;
      break;
    case WindowOp::hide:
      window.visible = false;
      // A hidden window cannot keep focus, and show does not give it back.
      window.focused = false;
      break;
    case WindowOp::unminimize:
      window.minimized = false;
      break;
    case WindowOp::set_focus:
      // Focus on a hidden or minimized window is ignored, yet the call still succeeds. Tests must
      // show or unminimize the window first.
      if (window.visible && !window.minimized) window.focused = true;
      break;
    case WindowOp::start_dragging:
      break;
  }
  return {};
}

std::expected<bool, std::string> FakeBackend::window_query(const std::string& label, WindowQuery query) {
  std::lock_guard lock(mutex_);
  if (fail_window_calls_) return std::unexpected(std::string("fake: window calls fail"));
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("fake: no window " + label);
  switch (query) {
    case WindowQuery::is_visible:
      return it->second.visible;
    case WindowQuery::is_focused:
      return it->second.focused;
    case WindowQuery::is_minimized:
      return it->second.minimized;
  }
  return false;
}

void FakeBackend::deliver_event(const std::string& event, const Json& payload, const std::vector<EventTarget>& targets) {
  std::lock_guard lock(mutex_);
  events_.push_back({event, payload, targets});
}

void FakeBackend::deliver_channel_message(const std::string& window_label, std::uint64_t channel,
                                          std::uint64_t index, const Json& message) {
  std::lock_guard lock(mutex_);
  channel_messages_.push_back({window_label, channel, index, message, false});
}

void FakeBackend::deliver_channel_end(const std::string& window_label, std::uint64_t channel, std::uint64_t count) {
  std::lock_guard lock(mutex_);
  // The index slot carries the count here: after messages 0 to 19 the end record holds 20.
  channel_messages_.push_back({window_label, channel, count, nullptr, true});
}

std::expected<std::unique_ptr<Tray>, std::string> FakeBackend::create_tray(TraySettings settings) {
  std::lock_guard lock(mutex_);
  if (fail_tray_) return std::unexpected(std::string("fake: tray creation fails"));
  tray_ = std::move(settings);
  return std::make_unique<FakeTray>(mutex_, tray_);
}

void FakeBackend::show_notification(std::string title, std::string body) {
  std::lock_guard lock(mutex_);
  notifications_.push_back({std::move(title), std::move(body)});
}

void FakeBackend::open_dialog(const std::string& parent_window, OpenDialogOptions options,
                              std::function<void(std::vector<std::string>)> done) {
  (void)parent_window;
  std::vector<std::string> answer;
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(std::move(options));
    // Copied under the lock, so that done runs without it and may call the backend again. The
    // answer arrives on the calling thread before open_dialog returns.
    answer = dialog_answer_;
  }
  done(std::move(answer));
}

std::expected<void, std::string> FakeBackend::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (fail_open_url_) return std::unexpected(std::string("fake: no browser"));
  opened_urls_.push_back(url);
  return {};
}

std::expected<void, std::string> FakeBackend::check_restart() const {
  std::lock_guard lock(mutex_);
  if (fail_restart_) return std::unexpected(std::string("fake: cannot start the program"));
  return {};
}

bool FakeBackend::restart_process(const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  restart_requested_ = true;
  restart_args_ = args;
  return true;
}

std::vector<RecordedEvent> FakeBackend::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> FakeBackend::event_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& event : events_) names.push_back(event.name);
  return names;
}

std::vector<RecordedChannelMessage> FakeBackend::channel_messages() const {
  std::lock_guard lock(mutex_);
  return channel_messages_;
}

std::optional<FakeWindow> FakeBackend::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakeBackend::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

bool FakeBackend::has_tray() const {
  std::lock_guard lock(mutex_);
  return tray_.has_value();
}

std::vector<MenuEntry> FakeBackend::tray_menu() const {
  std::lock_guard lock(mutex_);
  if (!tray_) return {};
  return tray_->menu;
}

std::optional<TraySettings> FakeBackend::tray_settings() const {
  std::lock_guard lock(mutex_);
  if (!tray_) return std::nullopt;
  TraySettings copy = *tray_;
  copy.on_menu_event = nullptr;
  return copy;
}

std::vector<RecordedNotification> FakeBackend::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<std::string> FakeBackend::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

std::vector<OpenDialogOptions> FakeBackend::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

bool FakeBackend::restart_requested() const {
  std::lock_guard lock(mutex_);
  return restart_requested_;
}

std::vector<std::string> FakeBackend::restart_args() const {
  std::lock_guard lock(mutex_);
  return restart_args_;
}

int FakeBackend::quit_count() const {
  std::lock_guard lock(mutex_);
  return quit_count_;
}

void FakeBackend::fail_window_calls(bool fail) {
  std::lock_guard lock(mutex_);
  fail_window_calls_ = fail;
}
void FakeBackend::fail_tray_creation(bool fail) {
  std::lock_guard lock(mutex_);
  fail_tray_ = fail;
}
void FakeBackend::fail_window_creation(bool fail) {
  std::lock_guard lock(mutex_);
  fail_window_creation_ = fail;
}
void FakeBackend::fail_restart(bool fail) {
  std::lock_guard lock(mutex_);
  fail_restart_ = fail;
}
void FakeBackend::fail_open_url(bool fail) {
  std::lock_guard lock(mutex_);
  fail_open_url_ = fail;
}
void FakeBackend::set_dialog_answer(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  dialog_answer_ = std::move(paths);
}

// Queues a request for the host and returns at once. The future gets the reply when the request's
// callback is called, on whatever thread that is. If the loop has quit, the closure is dropped,
// its promise breaks and get() throws std::future_error.
std::future<Reply> FakeBackend::invoke(std::string name, Json args, std::string window_label, std::string origin) {
  // Shared, because std::function needs a copyable closure and std::promise can only be moved.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  post([this, promise = std::move(promise), name = std::move(name), args = std::move(args), window_label = std::move(window_label),
        origin = std::move(origin)]() mutable {
    IpcRequest request{std::move(name), std::move(args), std::move(window_label), std::move(origin),
                       [promise = std::move(promise)](Reply reply) mutable { promise->set_value(std::move(reply)); }};
    host_->handle_ipc(std::move(request));
  });
  return future;
}

std::future<Reply> FakeBackend::invoke_text(std::string call_text, std::string window_label, std::string origin) {
  std::optional<PageCall> call = read_page_call(call_text);
  // Text that does not parse gets a ready future with an error, without going through the loop or
  // the host.
  if (!call) {
    std::promise<Reply> refused;
    refused.set_value(Reply::error(std::string(MALFORMED_CALL)));
    return refused.get_future();
  }
  return invoke(std::move(call->name), std::move(call->args), std::move(window_label), std::move(origin));
}

std::future<bool> FakeBackend::send_window_event(std::string label, WindowEvent event) {
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  post([this, promise = std::move(promise), label = std::move(label), event]() mutable {
    host_->handle_window_event(label, event);
    promise->set_value(event.close_prevented());
  });
  return future;
}

// Acts out the user closing a window: ask first, then remove the record, then announce it
// destroyed. The future is true if a handler prevented the close, in which case the window stays
// and no destroyed event follows.
std::future<bool> FakeBackend::user_close(std::string label) {
  auto promise = std::make_shared<std::promise<bool>>();
  auto future = promise->get_future();
  post([this, promise = std::move(promise), label = std::move(label)] {
    auto event = WindowEvent::close_requested();
    host_->handle_window_event(label, event);
    if (!event.close_prevented()) {
      {
        // Locked for the erase alone, since the handlers called before and after may use window
        // calls that take the same mutex. The record is gone before the destroyed event, so a
        // handler asking the backend finds no window.
        std::lock_guard lock(mutex_);
        windows_.erase(label);
      }
      auto destroyed = WindowEvent::destroyed();
      host_->handle_window_event(label, destroyed);
    }
    promise->set_value(event.close_prevented());
  });
  return future;
}

std::future<void> FakeBackend::user_minimize(std::string label) {
  auto promise = std::make_shared<std::promise<void>>();
  auto future = promise->get_future();
  post([this, promise = std::move(promise), label = std::move(label)] {
    double width = 0.0;
    double height = 0.0;
    {
      std::lock_guard lock(mutex_);
      if (auto it = windows_.find(label); it != windows_.end()) {
        // The state changes before the event is sent, so a handler that asks is_minimized gets
        // true. The event carries the configured size, such as 900 by 550; an unknown label gives
        // 0 by 0.
        it->second.minimized = true;
        it->second.focused = false;
        width = it->second.config.width;
        height = it->second.config.height;
      }
    }
    auto event = WindowEvent::resized(width, height);
    host_->handle_window_event(label, event);
    promise->set_value();
  });
  return future;
}

std::future<void> FakeBackend::user_focus(std::string label, bool focused) {
  auto promise = std::make_shared<std::promise<void>>();
  auto future = promise->get_future();
  post([this, promise = std::move(promise), label = std::move(label), focused] {
    {
      std::lock_guard lock(mutex_);
      if (auto it = windows_.find(label); it != windows_.end()) it->second.focused = focused;
    }
    auto event = WindowEvent::focus_changed(focused);
    host_->handle_window_event(label, event);
    promise->set_value();
  });
  return future;
}

std::future<void> FakeBackend::click_tray_item(std::string id) {
  auto promise = std::make_shared<std::promise<void>>();
  auto future = promise->get_future();
  post([this, promise = std::move(promise), id = std::move(id)] {
    std::function<void(std::string_view)> handler;
    {
      std::lock_guard lock(mutex_);
      // Copied so that it can be called unlocked: a menu handler that changes the tray text would
      // otherwise lock the same mutex twice. Neither the id nor the item's enabled state is
      // checked.
      if (tray_) handler = tray_->on_menu_event;
    }
    if (handler) handler(id);
    promise->set_value();
  });
  return future;
}

// Blocks until fn has run on the loop thread. Called from the loop thread itself, it would wait
// for work that only this thread can do. After quit the work is dropped and its promise breaks.
void FakeBackend::run_on_main(std::function<void()> fn) {
  auto promise = std::make_shared<std::promise<void>>();
  auto future = promise->get_future();
  post([promise = std::move(promise), fn = std::move(fn)] {
    fn();
    promise->set_value();
  });
  wait_for(future);
}

// Builds the application, starts its loop on a second thread and waits for a first posted function
// to run. Throws if the build fails. exited_ takes its future from exit_code_, so exit_code_ must
// be declared first.
FakeApp::FakeApp(Builder builder, Context context, std::vector<std::string> args) : exited_(exit_code_.get_future()) {
  auto backend = std::make_unique<FakeBackend>();
  // Kept as a plain pointer because ownership moves into the builder on the next line.
  backend_ = backend.get();
  auto built = builder.backend(std::move(backend)).args(std::move(args)).build(std::move(context));
  if (!built) throw std::runtime_error("the application could not be built: " + built.error());
  app_.emplace(std::move(*built));
  handle_ = app_->handle();
  main_ = std::thread([this] { exit_code_.set_value(app_->run()); });
  // Returns once setup has run and the loop turns (or the application has already ended).
  try {
    backend_->run_on_main([] {});
  } catch (const std::future_error&) {
  }
}

FakeApp::~FakeApp() {
  // The loop must end before the join can return, and a thread still joinable at destruction would
  // terminate the program.
  if (running()) handle_.exit(0);
  if (main_.joinable()) main_.join();
}

Reply FakeApp::invoke(std::string name, Json args, std::string window_label, std::string origin) {
  auto future = backend_->invoke(std::move(name), std::move(args), std::move(window_label), std::move(origin));
  return wait_for(future);
}

Reply FakeApp::invoke_text(std::string call_text, std::string window_label, std::string origin) {
  auto future = backend_->invoke_text(std::move(call_text), std::move(window_label), std::move(origin));
  return wait_for(future);
}

int FakeApp::wait_for_exit() {
  if (main_.joinable()) main_.join();
  return exited_.get();
}

bool FakeApp::running() const { return exited_.wait_for(std::chrono::seconds(0)) != std::future_status::ready; }

}  // namespace desktop::testing
