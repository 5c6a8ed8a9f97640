#pragma once
// Which page handlers listen to which events. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "desktop/backend.hpp"

namespace desktop::detail {

class EventRegistry {
 public:
  void listen(const std::string& window_label, const std::string& event, std::uint64_t handler);
  void unlisten(const std::string& window_label, const std::string& event, std::uint64_t handler);
  // A page went away (reload, navigation, window closed): its handlers with it.
  void forget_window(const std::string& window_label);
  std::vector<EventTarget> targets(const std::string& event) const;

 private:
  // event -> window -> handler ids in registration order
  std::map<std::string, std::map<std::string, std::vector<std::uint64_t>>> listeners_;
};

}  // namespace desktop::detail
