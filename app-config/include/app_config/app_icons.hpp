// Kelvoran's mark as pixels the program carries: rendered at build time from icons/kelvoran.svg.
#pragma once

#include <cstdint>
#include <span>

namespace kelvoran::config {

struct RgbaImage {
  std::span<const unsigned char> pixels;  // width * height * 4 bytes, row by row, R G B A
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The tray icon: 32 x 32, 8-bit RGBA (4,096 bytes).
RgbaImage tray_icon();

// The icon every window gets unless it sets its own: the 32 x 32 image of the icon file.
RgbaImage default_window_icon();

}  // namespace kelvoran::config
