#pragma once

// "plugin:dialog|open" {options: {directory, multiple, title, defaultPath}}: the chosen path (a
// list with `multiple`), or null when the user cancels. The dialog belongs to the calling window.

#include "desktop/plugin.hpp"

namespace desktop {

class DialogPlugin : public Plugin {
 public:
  std::string name() const override { return "dialog"; }
  bool handle(const std::string& command, CommandMessage& msg) override;
};

}  // namespace desktop
