#include "app_config/app_icons.hpp"

#include <cstddef>

// From app_icons.S: the 32 x 32 RGBA rendering of the mark.
extern "C" const unsigned char kelvoran_icon_32_rgba_start[];
extern "C" const unsigned char kelvoran_icon_32_rgba_end[];

namespace kelvoran::config {
namespace {

RgbaImage icon_32() {
  auto size = static_cast<std::size_t>(kelvoran_icon_32_rgba_end - kelvoran_icon_32_rgba_start);
  return {.pixels = {kelvoran_icon_32_rgba_start, size}, .width = 32, .height = 32};
}

}  // namespace

RgbaImage tray_icon() { return icon_32(); }

RgbaImage default_window_icon() { return icon_32(); }

}  // namespace kelvoran::config
