#include "app_config/command_permissions.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kelvoran/build_settings.hpp>

namespace {

using namespace kelvoran::config;

// What the main window may call, plugin by plugin.
const std::map<std::string, std::set<std::string>> EXPECTED_COMMANDS = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "framework_version"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next"}},
    {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
      "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "scene_identifier", "theme", "title", "start_dragging"}},
};

const std::map<std::string, std::size_t> EXPECTED_COUNTS = {
    {"app", 8},  {"dialog", 5}, {"event", 4},     {"fs", 7},       {"http", 5},
    {"image", 5}, {"menu", 22},  {"path", 8},      {"resources", 1}, {"tray", 12},
    {"updater", 4}, {"webview", 4}, {"window", 29}};

TEST(CommandPermissions, AllowExactlyTheMainWindowsCommands) {
  std::set<std::string> expected_keys;
  for (const auto& [plugin, commands] : EXPECTED_COMMANDS) {
    EXPECT_EQ(commands.size(), EXPECTED_COUNTS.at(plugin)) << plugin;
    for (const auto& command : commands) expected_keys.insert(command_key(plugin, command));
  }
  std::set<std::string> allowed_keys;
  for (const auto& [key, entries] : resolved_permissions().allowed) allowed_keys.insert(key);

  EXPECT_EQ(allowed_keys, expected_keys);
  EXPECT_EQ(allowed_keys.size(), 114u);
  EXPECT_TRUE(resolved_permissions().denied.empty());
}

TEST(CommandPermissions, EveryEntryIsLocalToWindowMainOnce) {
  for (const auto& [key, entries] : resolved_permissions().allowed) {
    ASSERT_EQ(entries.size(), 1u) << key;
    const auto& entry = entries.front();
    EXPECT_EQ(entry.context, ExecutionContext::Local) << key;
    EXPECT_EQ(entry.windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(entry.webviews.empty()) << key;
    EXPECT_EQ(entry.scope_id.has_value(), key.starts_with("plugin:http|")) << key;
  }
}

TEST(CommandPermissions, RefuseWhatTheFrontEndMustNotReach) {
  const auto& allowed = resolved_permissions().allowed;
  for (const char* key :
       {"plugin:window|set_title", "plugin:window|close", "plugin:window|show",
        "plugin:window|hide", "plugin:window|set_size", "plugin:window|create",
        "plugin:webview|create_webview", "plugin:fs|write_file", "plugin:fs|remove",
        "plugin:fs|rename", "plugin:autostart|enable", "plugin:notification|notify",
        "plugin:os|platform", "plugin:shell|open", "plugin:http|fetch ", "plugin:HTTP|fetch",
        "api_url"}) {
    EXPECT_FALSE(allowed.contains(key)) << key;
  }
}

TEST(CommandPermissions, HttpCommandsEachHaveTheirOwnScopeOfTheThreeOrigins) {
  const auto& table = resolved_permissions();
  const std::vector<nlohmann::json> expected_allow = {
      {{"url", "http://*." + std::string(kelvoran::build::DEV_HOST) + ":8080"}},
      {{"url", std::string(kelvoran::build::API_ORIGIN)}},
      {{"url", std::string(kelvoran::build::CONTENT_ORIGIN)}},
  };
  std::set<std::uint64_t> ids;
  for (const auto& command : EXPECTED_COMMANDS.at("http")) {
    const auto& entry = table.allowed.at(command_key("http", command)).front();
    ASSERT_TRUE(entry.scope_id) << command;
    ids.insert(*entry.scope_id);
    const auto& scope = table.command_scopes.at(*entry.scope_id);
    EXPECT_EQ(scope.allow, expected_allow) << command;
    EXPECT_TRUE(scope.deny.empty()) << command;
  }
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(table.command_scopes.size(), 5u);
}

TEST(CommandPermissions, FileSystemHasAnEmptyGlobalScopeAndNothingElseHasOne) {
  const auto& globals = resolved_permissions().global_scopes;
  ASSERT_EQ(globals.size(), 1u);
  EXPECT_EQ(globals.at("fs"), ScopeRecord{});
}

}  // namespace
