#pragma once
// Events on their way to the pages, gathered per window so that a burst reaches a page as
// one script instead of one script per event: a download reports progress every few
// milliseconds, and each script run wakes the page's process. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/bridge_script.hpp"

namespace desktop::detail {

class EventBatch {
 public:
  void add(const std::string& window_label, std::string_view event, const Json& payload,
           const std::vector<std::uint64_t>& handler_ids);
  // The script that delivers the window's gathered events in the order they came, if any.
  std::optional<std::string> take(const std::string& window_label);
  // Every window's script, each window once.
  std::vector<std::pair<std::string, std::string>> take_all();
  // A page that went away gets nothing that was meant for it.
  void drop(const std::string& window_label);
  bool empty() const { return pending_.empty(); }

 private:
  // window -> event_batch_entry texts joined by commas
  std::map<std::string, std::string> pending_;
};

}  // namespace desktop::detail
