/*
 * Calls build_context with a two-file asset table made here and checks the configuration, package
 * info, icon, permissions and assets that come out. The last test passes broken constants and
 * expects an exception. Many expected values mirror the build's own configuration, so a change
 * there, such as a new permission, has to be repeated here.
 */
#include "build_context.hpp"

#include <array>
#include <stdexcept>

#include <gtest/gtest.h>
#include <kelvoran/build_settings.hpp>

namespace {

const std::array<kelvoran::config::AssetEntry, 2> ENTRIES{{
    {"/assets/index-x.js", 0, 3, 10},
    {"/index.html", 3, 2, 7},
}};
// The second entry starts at offset 3 and is 2 bytes long, so "/index.html" must come out as 4, 5.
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
  // 32 x 32 pixels at 4 bytes each; with any other length window_icon yields no icon at all.
  EXPECT_EQ(context.default_window_icon->pixels.size(), 4096u);

  // Counts the keys of the table, not the entries in the lists behind them.
  EXPECT_EQ(context.permissions.allowed.size(), 114u);
  const auto& drag = context.permissions.allowed.at("plugin:window|start_dragging").front();
  EXPECT_EQ(drag.context, desktop::ExecutionContext::local);
  EXPECT_EQ(drag.window_patterns, std::vector<std::string>{"main"});
  EXPECT_TRUE(drag.webview_patterns.empty());
  EXPECT_EQ(context.permissions.command_scopes.size(), 5u);
  EXPECT_EQ(context.permissions.app_command_windows, std::vector<std::string>{"main"});

  ASSERT_EQ(context.assets.files.size(), 2u);
  auto index = context.assets.files.at("/index.html");
  EXPECT_EQ(std::vector<unsigned char>(index.begin(), index.end()), (std::vector<unsigned char>{4, 5}));
  EXPECT_EQ(context.assets.script_hashes, std::vector<std::string>{"'sha256-abc'"});
}

TEST(BuildContext, RefusesConstantsThatDoNotParse) {
  // The URL keeps its default and is checked first, so this throw comes from parsing the version.
  EXPECT_THROW(kelvoran::build_context(ASSETS, {.version_text = "0.2"}), std::invalid_argument);
  EXPECT_THROW(kelvoran::build_context(ASSETS, {.version_text = "0.2.0", .development_url = "::"}),
               std::invalid_argument);
}

}  // namespace
