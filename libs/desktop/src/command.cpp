#include "desktop/command.hpp"

namespace desktop {

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace desktop
