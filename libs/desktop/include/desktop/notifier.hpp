#pragma once

// Desktop notifications. Showing one never blocks the caller and never fails visibly: a
// notification that cannot be shown is dropped.

#include <string>

namespace desktop {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Any thread.
  virtual void show(std::string title, std::string body) = 0;
};

}  // namespace desktop
