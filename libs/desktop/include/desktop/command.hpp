#pragma once
// A call from the front end: "api_url" for the application's own commands, or
// "plugin:<plugin>|<command>" for a plugin's.

#include <optional>
#include <string>

#include "desktop/app_handle.hpp"
#include "desktop/context.hpp"
#include "desktop/reply.hpp"

namespace desktop {

struct CommandMessage {
  std::string name;
  Json args = Json::object();  // keys in lower camel case
  std::string window_label;    // the calling window
  std::string origin;          // the calling page's origin, e.g. "app://localhost"
  Responder responder;
  AppHandle app;
  // Plugin commands only: the scope of the permission that let the call through, and the
  // plugin's global scope.
  std::optional<ScopeRecord> scope;
  std::optional<ScopeRecord> global_scope;
};

// Answers "Command <name> not found", the refusal of a name that no handler knows.
std::string command_not_found(const std::string& name);

}  // namespace desktop
