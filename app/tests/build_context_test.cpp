#include "build_context.hpp"

#include <array>
#include <stdexcept>

#include <desktop/assets.hpp>
#include <desktop/permissions.hpp>
#include <gtest/gtest.h>
#include <kelvoran/build_settings.hpp>

namespace {

constexpr std::string_view LOCAL_PAGE = "app://localhost";

const std::array<kelvoran::config::AssetEntry, 2> ENTRIES{{
    {"/assets/index-x.js", 0, 3, 10},
    {"/index.html", 3, 2, 7},
}};
const std::array<unsigned char, 5> BLOB{1, 2, 3, 4, 5};
const std::array<std::string_view, 1> HASHES{"'sha256-abc'"};
const kelvoran::config::AssetTable ASSETS(ENTRIES, BLOB, HASHES);

TEST(BuildContext, CarriesTheConfigurationAndPackageInfo) {
  auto context = kelvoran::build_context(ASSETS);
  EXPECT_EQ(context.config.product_name, "Kelvoran");
  EXPECT_EQ(context.config.identifier, kelvoran::build::IDENTIFIER);
  EXPECT_FALSE(context.config.content_security_policy);
  EXPECT_EQ(context.config.automation_allowed, kelvoran::build::TEST_BUILD);
  ASSERT_EQ(context.config.plugins.size(), 1u);
  EXPECT_EQ(context.config.plugins.at("updater").size(), 2u);
  EXPECT_EQ(context.package.name, "Kelvoran");
  EXPECT_EQ(context.package.version, "0.2.0");
  EXPECT_EQ(context.package.package_name, "kelvoran-app");
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "");
}

TEST(BuildContext, CarriesTheWindowIconPermissionsAndAssets) {
  auto context = kelvoran::build_context(ASSETS);
  ASSERT_TRUE(context.default_window_icon);
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  EXPECT_EQ(context.default_window_icon->pixels.size(), 4096u);

  // The page of the main window may call the program's commands and the plugin commands of
  // its capability; another window or a remote page may not.
  const auto& table = context.permissions;
  for (const char* command : {"api_url", "download_videos", "download_video", "cancel_download",
                              "download_file_status", "app_autostart_read", "app_autostart_set",
                              "fetch_update", "install_update", "restart_update", "open_hub_in_browser"}) {
    EXPECT_TRUE(desktop::check_app_command(table, command, "main", LOCAL_PAGE)) << command;
    EXPECT_FALSE(desktop::check_app_command(table, command, "other", LOCAL_PAGE)) << command;
    EXPECT_FALSE(desktop::check_app_command(table, command, "main", "https://example.test")) << command;
  }
  for (const char* command : {"plugin:window|start_dragging", "plugin:event|listen", "plugin:dialog|open",
                              "plugin:http|fetch"}) {
    EXPECT_TRUE(desktop::check_plugin_command(table, command, "main", LOCAL_PAGE)) << command;
    EXPECT_FALSE(desktop::check_plugin_command(table, command, "other", LOCAL_PAGE)) << command;
  }
  for (const char* command : {"plugin:shell|execute", "plugin:os|platform"}) {
    EXPECT_FALSE(desktop::check_plugin_command(table, command, "main", LOCAL_PAGE)) << command;
  }

  ASSERT_EQ(context.assets.files.size(), 2u);
  auto index = context.assets.files.at("/index.html");
  EXPECT_EQ(std::vector<unsigned char>(index.begin(), index.end()), (std::vector<unsigned char>{4, 5}));
  EXPECT_EQ(context.assets.script_hashes, std::vector<std::string>{"'sha256-abc'"});
}

TEST(BuildContext, ServesThePagesWithoutAContentSecurityPolicy) {
  // 0x06 is the Brotli stream of an empty file.
  static const std::array<kelvoran::config::AssetEntry, 1> entries{{{"/index.html", 0, 1, 0}}};
  static const std::array<unsigned char, 1> blob{0x06};
  static const std::array<std::string_view, 0> hashes{};
  const kelvoran::config::AssetTable assets(entries, blob, hashes);
  auto context = kelvoran::build_context(assets);
  const auto page = desktop::serve_asset(context, "/index.html");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_FALSE(page->content_security_policy);
}

TEST(BuildContext, RefusesConstantsThatDoNotParse) {
  EXPECT_THROW(kelvoran::build_context(ASSETS, {.version_text = "0.2"}), std::invalid_argument);
  EXPECT_THROW(kelvoran::build_context(ASSETS, {.version_text = "0.2.0", .development_url = "::"}),
               std::invalid_argument);
}

}  // namespace
