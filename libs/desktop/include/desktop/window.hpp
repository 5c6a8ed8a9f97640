#pragma once
// Labelled windows: how one is described when it is created, the events it reports, and the
// handle through which any thread can show, hide, focus and query it.

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace desktop {

namespace detail {
class AppCore;
}

struct WindowConfig {
  std::string label;
  // A page of the embedded assets ("index.html"), or an absolute URL.
  std::string url = "index.html";
  std::string title;
  double width = 800.0;  // inner size, logical pixels
  double height = 600.0;
  double min_width = 0.0;  // 0: no minimum
  double min_height = 0.0;
  bool fullscreen = false;
  bool resizable = true;
  bool visible = true;
};

class WindowEvent {
 public:
  enum class Kind { resized, close_requested, focus_changed, destroyed };

  static WindowEvent resized(double width, double height) {
    WindowEvent event(Kind::resized);
    event.width_ = width;
    event.height_ = height;
    return event;
  }
  static WindowEvent close_requested() { return WindowEvent(Kind::close_requested); }
  static WindowEvent focus_changed(bool focused) {
    WindowEvent event(Kind::focus_changed);
    event.focused_ = focused;
    return event;
  }
  static WindowEvent destroyed() { return WindowEvent(Kind::destroyed); }

  Kind kind() const { return kind_; }
  double width() const { return width_; }    // resized: new inner size
  double height() const { return height_; }
  bool focused() const { return focused_; }  // focus_changed: the new state
  // close_requested: keep the window; it is not destroyed.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  explicit WindowEvent(Kind kind) : kind_(kind) {}
  Kind kind_;
  double width_ = 0.0;
  double height_ = 0.0;
  bool focused_ = false;
  bool close_prevented_ = false;
};

// What can be done to a window, and asked of it; used by the window handle and backends.
enum class WindowOp { show, hide, unminimize, set_focus, start_dragging };
enum class WindowQuery { is_visible, is_focused, is_minimized };

// A window by label. Usable from any thread: every call is carried out on the main thread, and
// the caller waits for its result. A window that no longer exists answers an error.
class AppHandle;

class Window {
 public:
  Window(std::weak_ptr<detail::AppCore> core, std::string label)
      : core_(std::move(core)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  // The application the window belongs to; nothing once it has ended.
  std::optional<AppHandle> app() const;

  std::expected<void, std::string> show() const { return apply(WindowOp::show); }
  std::expected<void, std::string> hide() const { return apply(WindowOp::hide); }
  std::expected<void, std::string> unminimize() const { return apply(WindowOp::unminimize); }
  std::expected<void, std::string> set_focus() const { return apply(WindowOp::set_focus); }
  std::expected<void, std::string> start_dragging() const { return apply(WindowOp::start_dragging); }
  std::expected<bool, std::string> is_visible() const { return ask(WindowQuery::is_visible); }
  std::expected<bool, std::string> is_focused() const { return ask(WindowQuery::is_focused); }
  std::expected<bool, std::string> is_minimized() const { return ask(WindowQuery::is_minimized); }

  std::expected<void, std::string> apply(WindowOp op) const;
  std::expected<bool, std::string> ask(WindowQuery query) const;

 private:
  std::weak_ptr<detail::AppCore> core_;
  std::string label_;
};

}  // namespace desktop
