#pragma once

// Opens a URL in the desktop's default handler for it (the user's browser for http and https).

#include <expected>
#include <string>
#include <string_view>

namespace desktop {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Blocks while the system starts the handler: run it on a blocking thread, not the main
  // thread or a runtime worker. The error is the system's own text.
  virtual std::expected<void, std::string> open(std::string_view url) = 0;
};

}  // namespace desktop
