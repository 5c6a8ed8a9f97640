#pragma once
// Operating-system information for pages: window.__DESKTOP_OS__ = {platform, family, arch,
// eol, exeExtension}. Its commands are not part of this build.

#include "desktop/plugin.hpp"

namespace desktop {

class OsPlugin : public Plugin {
 public:
  std::string name() const override { return "os"; }
  std::string init_script() const override;
  bool handle(const std::string& command, CommandMessage& msg) override;
};

}  // namespace desktop
