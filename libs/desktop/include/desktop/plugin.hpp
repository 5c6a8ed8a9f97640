#pragma once
// A plugin serves the commands "plugin:<name>|<command>" and may add a script to every page.

#include <expected>
#include <string>

#include "desktop/command.hpp"

namespace desktop {

class Plugin {
 public:
  virtual ~Plugin() = default;

  // "http" serves "plugin:http|…". Unique per application.
  virtual std::string name() const = 0;

  // Called once on the main thread when the application is ready (builder plugins) or when the
  // plugin is registered at run time. An error makes the registration fail.
  virtual std::expected<void, std::string> initialize(const AppHandle& app) {
    (void)app;
    return {};
  }

  // JavaScript run in every page at document start, after the bridge. Plugins registered at run
  // time reach only pages loaded afterwards.
  virtual std::string init_script() const { return {}; }

  // Called on the main thread for a call that passed the permission check; `command` is the part
  // after "|". Answer through msg.responder now or later from any thread, and return true.
  // Return false for a command this plugin does not have (the framework then answers that it
  // is not available in this build).
  virtual bool handle(const std::string& command, CommandMessage& msg) = 0;

  // Called once on the main thread when the application exits.
  virtual void shutdown() {}
};

}  // namespace desktop
