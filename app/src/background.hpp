// Running in the background: the tray icon with its status line and menu, hiding the main
// window instead of closing it (with a one-time notice), desktop notifications, and the
// counter of running background work behind the status line.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/app_handle.hpp"
#include "desktop/window.hpp"

namespace kelvoran {

inline constexpr std::string_view MAIN_WINDOW = "main";
inline constexpr std::string_view TRAY_STATUS_ID = "said";
inline constexpr std::string_view TRAY_SHOW_ID = "show";
inline constexpr std::string_view TRAY_QUIT_ID = "quit";
inline constexpr std::string_view TRAY_TOOLTIP = "Kelvoran";
inline constexpr std::string_view STATUS_IDLE = "Nothing runs in the background now.";
inline constexpr std::string_view STATUS_BUSY = "Downloading files\u2026";
inline constexpr std::string_view TRAY_MARKER = "told-about-the-tray";
inline constexpr std::string_view TRAY_NOTICE_TITLE = "Kelvoran is still running";
// The place where the icon lives is called the tray on this system.
inline constexpr std::string_view TRAY_NOTICE_BODY = "Open it or quit it from its icon in the tray.";

// The tray's status line, the menu item "said".
struct TrayStatusItem {
  desktop::TrayHandle tray;
  std::string id{TRAY_STATUS_ID};
  void set_text(std::string_view text) const { tray.set_item_text(id, std::string(text)); }
};

// Managed state made by build_tray.
struct AppTray {
  desktop::TrayHandle tray;
  TrayStatusItem status_item;
  // Shared so that the state can be moved into the store; changed only by atomic steps.
  std::shared_ptr<std::atomic<std::size_t>> running = std::make_shared<std::atomic<std::size_t>>(0);
};

// Held by each download command while it runs; releasing it ends that piece of work.
class BackgroundWorkGuard {
 public:
  explicit BackgroundWorkGuard(desktop::AppHandle app) : app_(std::move(app)), active_(true) {}
  BackgroundWorkGuard(BackgroundWorkGuard&& other) noexcept
      : app_(std::move(other.app_)), active_(std::exchange(other.active_, false)) {}
  BackgroundWorkGuard& operator=(BackgroundWorkGuard&&) = delete;
  BackgroundWorkGuard(const BackgroundWorkGuard&) = delete;
  BackgroundWorkGuard& operator=(const BackgroundWorkGuard&) = delete;
  ~BackgroundWorkGuard();

 private:
  desktop::AppHandle app_;
  bool active_;
};

std::expected<void, std::string> build_tray(const desktop::AppHandle& app);
void handle_tray_menu_event(const desktop::AppHandle& app, const std::string& id);
void handle_window_event(const desktop::Window& window, desktop::WindowEvent& event);
void show_main_window(const desktop::AppHandle& app);
void hide_to_tray(const desktop::AppHandle& app, const desktop::Window& window);
void show_notification(const desktop::AppHandle& app, std::string_view title, std::string_view body);
void notify_unless_focused(const desktop::AppHandle& app, std::string_view title, std::string_view body);
BackgroundWorkGuard begin_background_work(const desktop::AppHandle& app);
void end_background_work(const desktop::AppHandle& app);

}  // namespace kelvoran
