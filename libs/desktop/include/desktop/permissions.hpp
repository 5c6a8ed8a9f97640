#pragma once
// The permission check on calls from pages.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/context.hpp"

namespace desktop {

// What a call that passed the check takes along to its plugin.
struct PermissionGrant {
  std::optional<ScopeRecord> scope;         // of the permission entry that matched
  std::optional<ScopeRecord> global_scope;  // of the plugin
};

// "*" matches any run of characters, everything else itself.
bool pattern_matches(std::string_view pattern, std::string_view text);

// "plugin:http|fetch" -> "http"; empty for a name that is not a plugin command.
std::string_view plugin_name_of(std::string_view command_key);
// "plugin:http|fetch" -> "fetch".
std::string_view plugin_command_of(std::string_view command_key);

// A call of "plugin:<plugin>|<command>" from a page at `origin` in window `window_label`:
// allowed when an allowed entry matches the page (local pages: the asset origin; remote pages:
// a URL pattern) and the window, and no denied entry does. The refusal names the command.
std::expected<PermissionGrant, std::string> check_plugin_command(const PermissionTable& table,
                                                                 std::string_view command_key,
                                                                 std::string_view window_label,
                                                                 std::string_view origin);

// The application's own commands: only local pages in the windows the table names.
std::expected<void, std::string> check_app_command(const PermissionTable& table, std::string_view name,
                                                   std::string_view window_label, std::string_view origin);

}  // namespace desktop
