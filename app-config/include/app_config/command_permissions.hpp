// The permissions the main window's pages hold: which plugin commands they may call, from where,
// and with which scopes. The table is resolved once from the grants of the main window's
// capability and never changes while the program runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvoran::config {

enum class ExecutionContext { Local, Remote };

struct ResolvedCommand {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope_id;

  friend bool operator==(const ResolvedCommand&, const ResolvedCommand&) = default;
};

struct ScopeRecord {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;

  friend bool operator==(const ScopeRecord&, const ScopeRecord&) = default;
};

struct PermissionTable {
  // Keyed "plugin:<plugin>|<command>", sorted.
  std::map<std::string, std::vector<ResolvedCommand>> allowed;
  std::map<std::string, std::vector<ResolvedCommand>> denied;
  std::map<std::uint64_t, ScopeRecord> command_scopes;
  std::map<std::string, ScopeRecord> global_scopes;
};

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// "plugin:" + plugin + "|" + command.
std::string command_key(std::string_view plugin, std::string_view command);

// The origins the front end's HTTP bridge may reach, in order: the local development host on
// port 8080 (any first label), the API origin, the content-delivery origin.
std::vector<std::string> http_allowed_origins();

const PermissionTable& resolved_permissions();

}  // namespace kelvoran::config
