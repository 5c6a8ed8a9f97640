/*
 * Keeps received requests in arrival order behind one mutex. Readers get copies, so their results
 * stay valid while other threads add or clear.
 */
#include "request_log.hpp"

#include <algorithm>

#include "path_match.hpp"

namespace demo_service {

namespace {
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}
}  // namespace

// Names compare without regard to case; with duplicates the first one wins.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

void RequestLog::add(LoggedRequest request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

std::vector<LoggedRequest> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<LoggedRequest> RequestLog::matching(std::string_view pattern) const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> out;
  for (const auto& r : requests_) {
    if (path_matches(pattern, r.path)) out.push_back(r);
  }
  return out;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace demo_service
