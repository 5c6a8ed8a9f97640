/*
 * Decides whether a window showing a given origin may run a command. Plugin commands are looked up
 * by their full key, first among the denied entries and then among the allowed ones, and a grant
 * carries the scopes the plugin must apply. Application commands need only the local origin and a
 * matching window label. Both checks answer a refusal with the same message format.
 */
#include "desktop/permissions.hpp"

#include "desktop/backend.hpp"

namespace desktop {

namespace {

// The page and the window must both match. A local entry compares the origin exactly, the other
// kind tries its URL patterns; an entry without window patterns matches nothing.
bool entry_matches(const PermissionEntry& entry, std::string_view window_label, std::string_view origin) {
  bool page_matches = false;
  if (entry.context == ExecutionContext::local) {
    page_matches = origin == LOCAL_ORIGIN;
  } else {
    for (const auto& url : entry.remote_urls) page_matches = page_matches || pattern_matches(url, origin);
  }
  if (!page_matches) return false;
  for (const auto& pattern : entry.window_patterns)
    if (pattern_matches(pattern, window_label)) return true;
  return false;
}

// Returns the first match in stored order, so the order of entries decides which scope applies.
// The pointer refers into the table and lasts only while that is unchanged.
const PermissionEntry* find_entry(const std::map<std::string, std::vector<PermissionEntry>>& table,
                                  std::string_view key, std::string_view window_label, std::string_view origin) {
  auto it = table.find(std::string(key));
  if (it == table.end()) return nullptr;
  for (const auto& entry : it->second)
    if (entry_matches(entry, window_label, origin)) return &entry;
  return nullptr;
}

std::string refusal(std::string_view key, std::string_view window_label, std::string_view origin) {
  return "Command " + std::string(key) + " is not allowed for window \"" + std::string(window_label) +
         "\" on " + (origin.empty() ? std::string("this page") : std::string(origin));
}

}  // namespace

// `*` stands for any run of characters, even an empty one, and no other character is special. With
// "a*c" and "abcc", the star first covers "b"; the pattern then ends one character early, so the
// star is stretched to "bc" and the last "c" matches.
bool pattern_matches(std::string_view pattern, std::string_view text) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so that a "*" in the text cannot use up the wildcard.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// "plugin:http|fetch" gives "http"; without the prefix or the bar the result is empty. The view
// points into the caller's string.
std::string_view plugin_name_of(std::string_view command_key) {
  constexpr std::string_view prefix = "plugin:";
  if (!command_key.starts_with(prefix)) return {};
  command_key.remove_prefix(prefix.size());
  auto bar = command_key.find('|');
  if (bar == std::string_view::npos) return {};
  return command_key.substr(0, bar);
}

std::string_view plugin_command_of(std::string_view command_key) {
  if (plugin_name_of(command_key).empty()) return {};
  return command_key.substr(command_key.find('|') + 1);
}

std::expected<PermissionGrant, std::string> check_plugin_command(const PermissionTable& table,
                                                                 std::string_view command_key,
                                                                 std::string_view window_label,
                                                                 std::string_view origin) {
  auto plugin = plugin_name_of(command_key);
  if (plugin.empty() || plugin_command_of(command_key).empty())
    return std::unexpected(refusal(command_key, window_label, origin));
  // Denied entries are searched first, so a matching denial wins over any allowance.
  if (find_entry(table.denied, command_key, window_label, origin))
    return std::unexpected(refusal(command_key, window_label, origin));
  const PermissionEntry* entry = find_entry(table.allowed, command_key, window_label, origin);
  if (entry == nullptr) return std::unexpected(refusal(command_key, window_label, origin));

  PermissionGrant grant;
  if (entry->scope_id) {
    auto scope = table.command_scopes.find(*entry->scope_id);
    // An id without a stored scope still grants the command, with `scope` left unset.
    if (scope != table.command_scopes.end()) grant.scope = scope->second;
  }
  if (auto global = table.global_scopes.find(std::string(plugin)); global != table.global_scopes.end())
    grant.global_scope = global->second;
  return grant;
}

std::expected<void, std::string> check_app_command(const PermissionTable& table, std::string_view name,
                                                   std::string_view window_label, std::string_view origin) {
  if (origin == LOCAL_ORIGIN) {
    for (const auto& pattern : table.app_command_windows)
      if (pattern_matches(pattern, window_label)) return {};
  }
  return std::unexpected(refusal(name, window_label, origin));
}

}  // namespace desktop
