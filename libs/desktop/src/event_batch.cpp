/*
 * Gathers each window's events as comma-joined text and wraps that text into a script when it is
 * taken. Taking or dropping erases the window's entry, so the same text is not handed out twice.
 */
#include "event_batch.hpp"

namespace desktop::detail {

void EventBatch::add(const std::string& window_label, std::string_view event, const Json& payload,
                     const std::vector<std::uint64_t>& handler_ids) {
  std::string& entries = pending_[window_label];
  // The comma goes in front of a second or later entry: A and then B are stored as A,B.
  if (!entries.empty()) entries += ',';
  entries += event_batch_entry(event, payload, handler_ids);
}

std::optional<std::string> EventBatch::take(const std::string& window_label) {
  auto it = pending_.find(window_label);
  if (it == pending_.end()) return std::nullopt;
  std::string script = event_batch_script(it->second);
  pending_.erase(it);
  return script;
}

std::vector<std::pair<std::string, std::string>> EventBatch::take_all() {
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const auto& [label, entries] : pending_) scripts.emplace_back(label, event_batch_script(entries));
  pending_.clear();
  return scripts;
}

void EventBatch::drop(const std::string& window_label) { pending_.erase(window_label); }

}  // namespace desktop::detail
