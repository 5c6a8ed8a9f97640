// Every request the stand-in received, in order, for tests to assert on.
#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "demo_service/server.hpp"

namespace demo_service {

class RequestLog {
 public:
  void add(LoggedRequest request);
  std::vector<LoggedRequest> all() const;
  std::vector<LoggedRequest> matching(std::string_view pattern) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedRequest> requests_;
};

}  // namespace demo_service
