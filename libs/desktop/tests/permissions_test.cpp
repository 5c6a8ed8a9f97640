/*
 * Checks who may call which command, mostly against one sample table. A plugin command needs an
 * allowing entry that fits its window and page origin, and no denial; a grant then carries the
 * scopes found for it. Commands of the application itself are checked by window and local origin
 * alone. The last part covers page_origin, which reduces a URL to the kind of origin string these
 * checks compare.
 */
#include "desktop/permissions.hpp"

#include <gtest/gtest.h>

#include "desktop/backend.hpp"

namespace desktop {
namespace {

PermissionTable sample_table() {
  PermissionTable table;
  PermissionEntry main_local{ExecutionContext::local, {}, {"main"}, {}, std::nullopt};
  table.allowed["plugin:window|start_dragging"] = {main_local};
  table.allowed["plugin:app|version"] = {main_local};
  table.allowed["plugin:fs|read_file"] = {main_local};
  PermissionEntry fetch = main_local;
  // Links the grant to command_scopes[7] below; main_local has no id and so no scope of its own.
  fetch.scope_id = 7;
  table.allowed["plugin:http|fetch"] = {fetch};
  table.command_scopes[7] = {{Json{{"url", "https://api.example.com"}}}, {}};
  // Present but empty, which a grant must report differently from a plugin without any record.
  table.global_scopes["fs"] = {};
  // For remote pages the second field holds origin patterns and the third window patterns.
  PermissionEntry remote{ExecutionContext::remote, {"https://*.example.com"}, {"viewer-*"}, {}, std::nullopt};
  table.allowed["plugin:app|name"] = {remote};
  // The same command is also allowed above for the same window, so this shows that a denial wins.
  table.denied["plugin:fs|read_file"] = {PermissionEntry{ExecutionContext::local, {}, {"main"}, {}, std::nullopt}};
  return table;
}

TEST(Permissions, PatternsMatchWholeLabelsWithStars) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A star may stand for nothing and may cover "://". For "*c" on "abcbc" it has to reach past the
  // first "c" to the final one, so stopping at the earliest fit would fail. "a*b*c" does not fit
  // "aXbY" because the text must end in "c".
  const Case cases[] = {
      {"main", "main", true},       {"main", "Main", false},       {"main", "main2", false},
      {"*", "", true},              {"*", "anything", true},       {"viewer-*", "viewer-1", true},
      {"viewer-*", "viewer", false}, {"a*b*c", "aXbYc", true},     {"a*b*c", "aXbY", false},
      {"*.example.com", "https://x.example.com", true},            {"*c", "abcbc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_matches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

TEST(Permissions, PluginCommandsNeedAMatchingEntry) {
  const auto table = sample_table();
  const std::string local(LOCAL_ORIGIN);
  struct Case {
    const char* command;
    const char* window;
    std::string origin;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:window|start_dragging", "main", local, true},
      {"plugin:window|set_title", "main", local, false},           // not granted
      {"plugin:window|start_dragging", "other", local, false},     // another window
      {"plugin:window|start_dragging", "main", "https://evil.example", false},  // remote page
      {"plugin:window|start_dragging", "main", "app://localhost.evil", false},
      {"plugin:fs|read_file", "main", local, false},               // denied wins
      {"plugin:app|name", "viewer-2", "https://docs.example.com", true},  // remote grant
      {"plugin:app|name", "viewer-2", local, false},
      {"plugin:window", "main", local, false},                     // malformed keys
      {"plugin:|x", "main", local, false},
      {"plugin:window|", "main", local, false},
  };
  for (const auto& c : cases) {
    auto result = check_plugin_command(table, c.command, c.window, c.origin);
    EXPECT_EQ(result.has_value(), c.allowed) << c.command << " in " << c.window << " at " << c.origin;
    if (!result) {
      EXPECT_NE(result.error().find(c.command), std::string::npos) << result.error();
    }
  }
}

TEST(Permissions, AGrantCarriesTheEntryScopeAndThePluginScope) {
  auto table = sample_table();
  auto fetch = check_plugin_command(table, "plugin:http|fetch", "main", LOCAL_ORIGIN);
  ASSERT_TRUE(fetch);
  ASSERT_TRUE(fetch->scope);
  EXPECT_EQ(fetch->scope->allow, (std::vector<Json>{Json{{"url", "https://api.example.com"}}}));
  // The table has no global record for "http", so there is none at all, not an empty one.
  EXPECT_FALSE(fetch->global_scope);

  // With the denial gone, the allowing entry for read_file takes effect.
  table.denied.clear();
  auto read = check_plugin_command(table, "plugin:fs|read_file", "main", LOCAL_ORIGIN);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->scope);
  ASSERT_TRUE(read->global_scope);
  EXPECT_TRUE(read->global_scope->allow.empty());
}

// sample_table sets no app_command_windows, so these results rest on the default list, which
// includes "main" but not "other".
TEST(Permissions, OwnCommandsOnlyFromLocalPagesOfTheNamedWindows) {
  const auto table = sample_table();
  EXPECT_TRUE(check_app_command(table, "api_url", "main", LOCAL_ORIGIN));
  EXPECT_FALSE(check_app_command(table, "api_url", "other", LOCAL_ORIGIN));
  EXPECT_FALSE(check_app_command(table, "api_url", "main", "https://api.example.com"));
  // An empty origin is what page_origin gives for a URL it cannot use, so such a page must not
  // count as local.
  EXPECT_FALSE(check_app_command(table, "api_url", "main", ""));
  PermissionTable none;
  // An empty window list allows no window, rather than every one.
  none.app_command_windows.clear();
  EXPECT_FALSE(check_app_command(none, "api_url", "main", LOCAL_ORIGIN));
}

TEST(Permissions, PluginNamesAndCommandsSplitAtTheBar) {
  EXPECT_EQ(plugin_name_of("plugin:http|fetch_send"), "http");
  EXPECT_EQ(plugin_command_of("plugin:http|fetch_send"), "fetch_send");
  EXPECT_EQ(plugin_name_of("api_url"), "");
  EXPECT_EQ(plugin_command_of("api_url"), "");
}

}  // namespace
}  // namespace desktop

#include "desktop/page_origin.hpp"

namespace desktop {
namespace {

// Scheme and host come out in lower case, a given port stays, and path, query and fragment are
// dropped. A URL with user information gives "", as does one without a host.
TEST(PageOrigin, SchemeHostAndPortOnly) {
  struct Case {
    const char* url;
    const char* origin;
  };
  const Case cases[] = {
      {"app://localhost/index.html", "app://localhost"},
      {"app://localhost/jobs#/upscales/2", "app://localhost"},
      {"APP://LocalHost/", "app://localhost"},
      {"https://api.example.com:8443/x?y", "https://api.example.com:8443"},
      {"https://user@api.example.com/", ""},
      {"about:blank", ""},
      {"not a url", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(page_origin(c.url), c.origin) << c.url;
}

}  // namespace
}  // namespace desktop
