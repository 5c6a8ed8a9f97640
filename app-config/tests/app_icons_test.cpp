#include "app_config/app_icons.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kelvoran::config::RgbaImage;

// The build's folder of rendered icons; ctest sets it (app-config/CMakeLists.txt).
std::string read_icon_file(const std::string& name) {
  const char* dir = std::getenv("KELVORAN_ICON_DIR");
  if (dir == nullptr) {
    ADD_FAILURE() << "KELVORAN_ICON_DIR names no folder; run the suite through ctest";
    return {};
  }
  std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

unsigned alpha_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  return image.pixels[(y * image.width + x) * 4 + 3];
}

TEST(AppIcons, TrayIconIs32By32Rgba) {
  auto icon = kelvoran::config::tray_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.pixels.size(), 4096u);
  // The mark is a rounded square: transparent corners, an opaque face.
  EXPECT_EQ(alpha_at(icon, 0, 0), 0u);
  EXPECT_EQ(alpha_at(icon, 31, 31), 0u);
  EXPECT_EQ(alpha_at(icon, 16, 16), 255u);
  EXPECT_EQ(alpha_at(icon, 4, 16), 255u);
}

TEST(AppIcons, DefaultWindowIconIsThe32PixelImage) {
  auto window = kelvoran::config::default_window_icon();
  auto tray = kelvoran::config::tray_icon();
  EXPECT_EQ(window.width, 32u);
  EXPECT_EQ(window.height, 32u);
  EXPECT_TRUE(std::equal(window.pixels.begin(), window.pixels.end(), tray.pixels.begin(),
                         tray.pixels.end()));
}

TEST(AppIcons, IconFileHoldsSix32BitImagesInOrder) {
  auto ico = read_icon_file("icon.ico");
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(le16(ico, 0), 0u);  // reserved
  EXPECT_EQ(le16(ico, 2), 1u);  // icon, not cursor
  ASSERT_EQ(le16(ico, 4), 6u);
  const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    std::size_t dir = 6 + i * 16;
    unsigned width = static_cast<unsigned char>(ico[dir]);
    unsigned height = static_cast<unsigned char>(ico[dir + 1]);
    EXPECT_EQ(width == 0 ? 256 : width, sizes[i]) << i;   // 0 stands for 256
    EXPECT_EQ(height == 0 ? 256 : height, sizes[i]) << i;
    EXPECT_EQ(le16(ico, dir + 6), 32u) << "bits per pixel of image " << i;
  }
}

TEST(AppIcons, BundlePngsHaveTheirNamedSizes) {
  struct Case {
    const char* file;
    std::uint32_t size;
  };
  for (auto c : {Case{"32x32.png", 32}, Case{"128x128.png", 128}, Case{"128x128@2x.png", 256},
                 Case{"16x16.png", 16}, Case{"256x256.png", 256}}) {
    auto png = read_icon_file(c.file);
    ASSERT_GE(png.size(), 33u) << c.file;
    EXPECT_EQ(png.substr(1, 3), "PNG") << c.file;
    EXPECT_EQ(be32(png, 16), c.size) << c.file;  // IHDR width
    EXPECT_EQ(be32(png, 20), c.size) << c.file;  // IHDR height
    EXPECT_EQ(static_cast<unsigned char>(png[25]), 6u) << c.file;  // colour type RGBA
  }
}

}  // namespace
