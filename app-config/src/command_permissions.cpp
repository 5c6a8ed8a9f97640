#include "app_config/command_permissions.hpp"

#include <string>
#include <utility>

#include <kelvoran/build_settings.hpp>

namespace kelvoran::config {
namespace {

// One grant of the main window's capability, already expanded into the commands it allows.
struct Grant {
  std::string_view name;
  std::string_view plugin;
  std::vector<std::string_view> commands;
  bool http_scope = false;  // the grant carries the three allowed origins beside it
};

std::vector<Grant> main_window_grants() {
  return {
      {"core:app:default", "app",
       {"version", "name", "framework_version", "identifier", "bundle_type",
        "supports_multiple_windows", "register_listener", "remove_listener"}},
      {"core:event:default", "event", {"listen", "unlisten", "emit", "emit_to"}},
      {"core:image:default", "image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu:default", "menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
        "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled",
        "set_accelerator", "is_checked", "set_checked", "set_icon"}},
      {"core:path:default", "path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"core:resources:default", "resources", {"close"}},
      {"core:tray:default", "tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"}},
      {"core:webview:default", "webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window:default", "window",
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
        "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
        "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
        "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
        "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"}},
      {"core:window:allow-start-dragging", "window", {"start_dragging"}},
      {"dialog:default", "dialog", {"ask", "confirm", "message", "save", "open"}},
      // fs:default: the app-specific folder permissions allow no command of their own; together
      // with deny-default they leave the read-only commands below, and no path in scope.
      {"fs:default", "fs",
       {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next"}},
      {"http:default", "http",
       {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"},
       true},
      {"updater:default", "updater", {"check", "download", "install", "download_and_install"}},
  };
}

ScopeRecord http_scope() {
  ScopeRecord record;
  for (auto& origin : http_allowed_origins()) record.allow.push_back({{"url", origin}});
  return record;
}

PermissionTable resolve(const std::vector<Grant>& grants) {
  PermissionTable table;
  std::uint64_t next_scope_id = 1;
  for (const auto& grant : grants) {
    for (auto command : grant.commands) {
      ResolvedCommand entry{.context = ExecutionContext::Local,
                            .windows = {std::string(MAIN_WINDOW_LABEL)},
                            .webviews = {},
                            .scope_id = std::nullopt};
      if (grant.http_scope) {
        entry.scope_id = next_scope_id++;
        table.command_scopes.emplace(*entry.scope_id, http_scope());
      }
      table.allowed[command_key(grant.plugin, command)].push_back(std::move(entry));
    }
  }
  // The file-system plugin is present with an empty global scope: no path is allowed.
  table.global_scopes.emplace("fs", ScopeRecord{});
  return table;
}

}  // namespace

std::string command_key(std::string_view plugin, std::string_view command) {
  std::string key = "plugin:";
  key.append(plugin).append("|").append(command);
  return key;
}

std::vector<std::string> http_allowed_origins() {
  return {"http://*." + std::string(build::DEV_HOST) + ":8080", std::string(build::API_ORIGIN),
          std::string(build::CONTENT_ORIGIN)};
}

const PermissionTable& resolved_permissions() {
  static const PermissionTable table = resolve(main_window_grants());
  return table;
}

}  // namespace kelvoran::config
