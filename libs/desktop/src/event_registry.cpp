/*
 * Keeps handler ids in nested maps, event first and window second. Unlistening and forgetting a
 * window remove the containers they leave empty, so targets names only windows that still have a
 * handler.
 */
#include "event_registry.hpp"

#include <algorithm>

namespace desktop::detail {

void EventRegistry::listen(const std::string& window_label, const std::string& event, std::uint64_t handler) {
  auto& handlers = listeners_[event][window_label];
  // Listening again with the same id changes nothing, so an id stands once per event and window.
  if (std::ranges::find(handlers, handler) == handlers.end()) handlers.push_back(handler);
}

void EventRegistry::unlisten(const std::string& window_label, const std::string& event, std::uint64_t handler) {
  auto by_event = listeners_.find(event);
  if (by_event == listeners_.end()) return;
  auto by_window = by_event->second.find(window_label);
  if (by_window == by_event->second.end()) return;
  std::erase(by_window->second, handler);
  if (by_window->second.empty()) by_event->second.erase(by_window);
  if (by_event->second.empty()) listeners_.erase(by_event);
}

void EventRegistry::forget_window(const std::string& window_label) {
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    it->second.erase(window_label);
    // erase answers the next valid iterator; stepping on from an erased one would be undefined
    // behaviour.
    it = it->second.empty() ? listeners_.erase(it) : std::next(it);
  }
}

std::vector<EventTarget> EventRegistry::targets(const std::string& event) const {
  std::vector<EventTarget> result;
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return result;
  for (const auto& [window, handlers] : it->second) result.push_back({window, handlers});
  return result;
}

}  // namespace desktop::detail
