#include "desktop/app_handle.hpp"

#include <stdexcept>

#include "app_core.hpp"

namespace desktop {

detail::AppCore& AppHandle::checked_core() const {
  if (!core_) throw std::logic_error("an empty application handle was used");
  return *core_;
}

std::expected<void, std::string> AppHandle::emit(std::string_view event, Json payload) const {
  return checked_core().emit(event, std::move(payload));
}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  auto found = checked_core().find_window(label);
  if (!found) return std::nullopt;
  return Window(core_, *found);
}

std::expected<Window, std::string> AppHandle::create_window(const WindowConfig& config) const {
  auto& core = checked_core();
  auto created = core.call_on_main<void>([&] { return core.create_window(config); });
  if (!created) return std::unexpected(std::move(created.error()));
  return Window(core_, config.label);
}

void AppHandle::exit(int code) const { checked_core().exit(code, false); }
std::expected<void, std::string> AppHandle::restart() const {
  auto& core = checked_core();
  if (auto* backend = core.backend(); backend != nullptr) {
    if (auto ready = backend->check_restart(); !ready) return ready;
  }
  core.exit(0, true);
  return {};
}

std::expected<std::filesystem::path, std::string> AppHandle::local_data_dir() const {
  return checked_core().local_data_dir();
}

bool AppHandle::run_on_main_thread(std::function<void()> fn) const { return checked_core().post(std::move(fn)); }
bool AppHandle::is_main_thread() const { return checked_core().on_main_thread(); }

boost::asio::any_io_executor AppHandle::task_executor() const { return checked_core().task_executor(); }
void AppHandle::spawn_task(std::function<void()> fn) const { checked_core().spawn_task(std::move(fn)); }

std::expected<TrayHandle, std::string> AppHandle::create_tray(TraySettings settings) const {
  auto& core = checked_core();
  auto id = core.call_on_main<std::size_t>([&] { return core.create_tray(std::move(settings)); });
  if (!id) return std::unexpected(std::move(id.error()));
  return TrayHandle(core_, *id);
}

void AppHandle::show_notification(std::string title, std::string body) const {
  (void)checked_core().with_backend<void>([&](Backend& backend) -> std::expected<void, std::string> {
    backend.show_notification(std::move(title), std::move(body));
    return {};
  });
}

std::expected<void, std::string> AppHandle::open_url(const std::string& url) const {
  return checked_core().with_backend<void>([&](Backend& backend) { return backend.open_url(url); });
}

void AppHandle::open_dialog(const std::string& parent_window, OpenDialogOptions options,
                            std::function<void(std::vector<std::string>)> done) const {
  auto core = core_;
  if (!core) throw std::logic_error("an empty application handle was used");
  auto ask = [core, parent_window, options = std::move(options), done = std::move(done)]() mutable {
    if (core->backend() == nullptr) return;
    core->backend()->open_dialog(parent_window, std::move(options), std::move(done));
  };
  if (core->on_main_thread()) {
    ask();
    return;
  }
  core->post(std::move(ask));
}

std::expected<void, std::string> AppHandle::register_plugin(std::unique_ptr<Plugin> plugin) const {
  auto& core = checked_core();
  return core.call_on_main<void>([&] { return core.register_plugin(std::move(plugin)); });
}

const Context& AppHandle::context() const { return checked_core().context(); }
const std::vector<std::string>& AppHandle::args() const { return checked_core().args(); }
StateStore& AppHandle::states() const { return checked_core().states(); }

void TrayHandle::set_item_text(std::string id, std::string text) const {
  if (auto core = core_.lock())
    core->with_tray(id_, [&](Tray& tray) { tray.set_item_text(std::move(id), std::move(text)); });
}

void TrayHandle::set_item_enabled(std::string id, bool enabled) const {
  if (auto core = core_.lock()) core->with_tray(id_, [&](Tray& tray) { tray.set_item_enabled(std::move(id), enabled); });
}

void TrayHandle::set_tooltip(std::string text) const {
  if (auto core = core_.lock()) core->with_tray(id_, [&](Tray& tray) { tray.set_tooltip(std::move(text)); });
}

}  // namespace desktop
