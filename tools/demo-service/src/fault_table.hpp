// The scripted faults, in the order added; each request takes the first that matches it.
#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "demo_service/server.hpp"

namespace demo_service {

class FaultTable {
 public:
  void add(Fault fault);
  void clear();
  // The fault for a request to `path` (with or without Range), counted as used.
  std::optional<Fault> take(std::string_view path, bool ranged);

 private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
};

}  // namespace demo_service
