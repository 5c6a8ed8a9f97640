#pragma once
// The file-system plugin. Pages of this build get no file-system access through it: every
// command answers that it is not available.

#include "desktop/plugin.hpp"

namespace desktop {

class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  bool handle(const std::string& command, CommandMessage& msg) override;
};

}  // namespace desktop
