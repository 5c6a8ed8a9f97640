/*
 * Keeps scripted faults behind one mutex, so that finding a fault and counting its use are a
 * single step for concurrent requests.
 */
#include "fault_table.hpp"

#include "path_match.hpp"

namespace demo_service {

void FaultTable::add(Fault fault) {
  if (fault.times == 0) return;
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(std::string_view path, bool ranged) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!path_matches(it->match, path)) continue;
    if (it->ranged && *it->ranged != ranged) continue;
    // The copy is made first because erase destroys the entry it points to.
    Fault taken = *it;
    if (it->times != Fault::ALWAYS && --it->times == 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

}  // namespace demo_service
