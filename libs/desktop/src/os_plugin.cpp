/*
 * Hands pages a frozen object describing the system through an init script, and handles no
 * commands.
 */
#include "desktop/os_plugin.hpp"

#include <sys/utsname.h>

namespace desktop {

std::string OsPlugin::init_script() const {
  utsname host{};
  std::string arch = ::uname(&host) == 0 ? host.machine : "";
  // `dump` escapes the line break, so the script receives a valid string literal.
  Json data = {{"platform", "linux"}, {"family", "unix"}, {"arch", arch}, {"eol", "\n"}, {"exeExtension", ""}};
  return "Object.defineProperty(window, '__DESKTOP_OS__', {value: Object.freeze(" + data.dump() + ")});";
}

bool OsPlugin::handle(const std::string& command, CommandMessage& msg) {
  (void)command;
  (void)msg;
  return false;
}

}  // namespace desktop
