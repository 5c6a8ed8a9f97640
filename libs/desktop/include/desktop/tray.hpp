#pragma once

// A tray icon with a small menu. The menu is a list of items (id, text, enabled) and
// separators; choosing an item calls the menu-event handler with its id on the main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct MenuEntry {
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;

  static MenuEntry item(std::string id, std::string text, bool enabled = true) {
    return {std::move(id), std::move(text), enabled, false};
  }
  static MenuEntry separator_line() { return {{}, {}, false, true}; }
};

// 8-bit RGBA, 4 bytes per pixel, rows top to bottom without padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

struct TraySettings {
  std::string id;  // names the icon on the session bus; dots become "_" in its object path
  RgbaImage icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;
  bool menu_on_left_click = true;
  std::function<void(std::string_view id)> on_menu_event;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // These may be called from any thread; the change is carried out on the main thread, in
  // the order of the calls. An unknown id is ignored.
  virtual void set_item_text(std::string id, std::string text) = 0;
  virtual void set_item_enabled(std::string id, bool enabled) = 0;
  virtual void set_tooltip(std::string text) = 0;
};

}  // namespace desktop
