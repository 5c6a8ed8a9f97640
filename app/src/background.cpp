/*
 * Keeps the program reachable from the tray while its window is hidden, and shows there whether
 * work is running. Closing or minimising the main window leads to hide_to_tray, and the tray menu
 * brings the window back or exits. begin_background_work and the guard it returns keep a running
 * count in the managed AppTray, whose status text changes as the count leaves or reaches zero.
 * build_tray stores that state; until then the count is not touched.
 */
#include "background.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app_config/app_icons.hpp"

namespace kelvoran {

namespace {

desktop::RgbaImage tray_icon_image() {
  const auto image = config::tray_icon();
  return desktop::RgbaImage{image.width, image.height, {image.pixels.begin(), image.pixels.end()}};
}

bool write_empty_marker(const std::filesystem::path& path) {
  // No link is followed: the marker is a plain file in our own folder or nothing.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A failed close counts as a failed write, and hide_to_tray then shows no notice.
  return ::close(fd) == 0;
}

}  // namespace

BackgroundWorkGuard::~BackgroundWorkGuard() {
  // An inactive guard gives nothing back, so it does not lower the count.
  if (active_) end_background_work(app_);
}

std::expected<void, std::string> build_tray(const desktop::AppHandle& app) {
  desktop::TraySettings settings;
  // The icon has no name of its own; the application's identifier names it on the desktop bus.
  settings.id = app.context().config.identifier;
  settings.menu = {
      desktop::MenuEntry::item(std::string(TRAY_STATUS_ID), std::string(STATUS_IDLE), false),
      desktop::MenuEntry::separator_line(),
      desktop::MenuEntry::item(std::string(TRAY_SHOW_ID), "Show Kelvoran"),
      desktop::MenuEntry::item(std::string(TRAY_QUIT_ID), "Quit Kelvoran"),
  };
  settings.icon = tray_icon_image();
  settings.tooltip = std::string(TRAY_TOOLTIP);
  settings.menu_on_left_click = true;
  // The handler captures its own copy of the handle, since it runs long after the `app` reference
  // has ended.
  settings.on_menu_event = [app](std::string_view id) { handle_tray_menu_event(app, std::string(id)); };

  auto tray = app.create_tray(std::move(settings));
  if (!tray) return std::unexpected(tray.error());
  AppTray state;
  state.tray = *tray;
  state.status_item = TrayStatusItem{*tray};
  // Reached only once the tray exists, so other code finds either no AppTray or one with a tray to
  // write to.
  app.manage(std::move(state));
  return {};
}

void handle_tray_menu_event(const desktop::AppHandle& app, const std::string& id) {
  if (id == TRAY_SHOW_ID) {
    show_main_window(app);
  } else if (id == TRAY_QUIT_ID) {
    app.exit(0);
  }
}

void handle_window_event(const desktop::Window& window, desktop::WindowEvent& event) {
  if (window.label() != MAIN_WINDOW) return;
  const auto app = window.app();
  switch (event.kind()) {
    case desktop::WindowEvent::Kind::resized: {
      // Minimising reports itself as a resize.
      const auto minimized = window.is_minimized();
      if (minimized && *minimized && app) hide_to_tray(*app, window);
      break;
    }
    case desktop::WindowEvent::Kind::close_requested:
      // Called whether or not there is an application handle, so the close is held back even when
      // nothing can be hidden.
      event.prevent_close();
      if (app) hide_to_tray(*app, window);
      break;
    default:
      break;
  }
}

// Each step is tried even if the one before it failed; focus comes last, when the window has been
// shown and restored.
void show_main_window(const desktop::AppHandle& app) {
  const auto window = app.get_window(MAIN_WINDOW);
  if (!window) return;
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

void hide_to_tray(const desktop::AppHandle& app, const desktop::Window& window) {
  (void)window.hide();
  const auto folder = app.local_data_dir();
  if (!folder) return;
  const auto marker = *folder / TRAY_MARKER;

  std::error_code error;
  // Looks at the link itself, so even a dangling link at the marker's path counts as present and
  // ends the function without a notice.
  const auto status = std::filesystem::symlink_status(marker, error);
  if (!error && status.type() != std::filesystem::file_type::not_found) return;
  // A missing file may also be reported as an error, and only that one goes on. Any other, such as
  // denied access, leaves it unknown whether the notice was shown, so none is shown.
  if (error && error != std::errc::no_such_file_or_directory) return;

  // The error is not looked at, because opening the marker fails anyway when its folder is
  // missing.
  std::filesystem::create_directories(marker.parent_path(), error);
  // Written before the notice: a notice that fails to show is not tried again.
  if (!write_empty_marker(marker)) return;
  show_notification(app, TRAY_NOTICE_TITLE, TRAY_NOTICE_BODY);
}

void show_notification(const desktop::AppHandle& app, std::string_view title, std::string_view body) {
  // The desktop never blocks the caller here and drops a notification it cannot show.
  app.show_notification(std::string(title), std::string(body));
}

// Stays quiet only when the window exists and answers both that it is visible and that it is
// focused. A query that fails counts as no, so the notification is shown.
void notify_unless_focused(const desktop::AppHandle& app, std::string_view title, std::string_view body) {
  const auto window = app.get_window(MAIN_WINDOW);
  if (window) {
    const auto visible = window->is_visible();
    if (visible && *visible) {
      const auto focused = window->is_focused();
      if (focused && *focused) return;
    }
  }
  show_notification(app, title, body);
}

BackgroundWorkGuard begin_background_work(const desktop::AppHandle& app) {
  if (auto* tray = app.try_state<AppTray>()) {
    // fetch_add returns the old value, so only the step from 0 to 1 sets the busy text. With two
    // downloads the count goes 0, 1, 2, 1, 0, and the text changes at the first and the last step.
    if (tray->running->fetch_add(1) == 0) tray->status_item.set_text(STATUS_BUSY);
  }
  return BackgroundWorkGuard(app);
}

void end_background_work(const desktop::AppHandle& app) {
  if (auto* tray = app.try_state<AppTray>()) {
    if (tray->running->fetch_sub(1) == 1) tray->status_item.set_text(STATUS_IDLE);
  }
}

}  // namespace kelvoran
