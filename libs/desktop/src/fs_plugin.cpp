/*
 * Claims no command: every call answers false and leaves the message untouched.
 */
#include "desktop/fs_plugin.hpp"

namespace desktop {

bool FsPlugin::handle(const std::string& command, CommandMessage& msg) {
  (void)command;
  (void)msg;
  return false;
}

}  // namespace desktop
