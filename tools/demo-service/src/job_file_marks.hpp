// What the file list's actions have changed about a delivered file: trash, a display name,
// the selection for delivery. Files without marks are as the catalog made them.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace demo_service {

struct FileMarks {
  // When the file went to the trash; unset while it is not there.
  std::optional<std::chrono::system_clock::time_point> deleted_at{};
  std::optional<std::string> display_name{};
  bool selected = false;
};

class JobFileMarks {
 public:
  FileMarks of(std::int64_t job_id, std::int64_t file_id) const;
  void set(std::int64_t job_id, std::int64_t file_id, FileMarks marks);
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::int64_t, std::int64_t>, FileMarks> marks_;
};

}  // namespace demo_service
