/*
 * Keeps one record per job and file id behind a mutex; of returns a copy, with defaults for an
 * unknown pair, and set replaces the whole record.
 */
#include "job_file_marks.hpp"

namespace demo_service {

FileMarks JobFileMarks::of(std::int64_t job_id, std::int64_t file_id) const {
  std::lock_guard lock(mutex_);
  const auto it = marks_.find({job_id, file_id});
  return it == marks_.end() ? FileMarks{} : it->second;
}

void JobFileMarks::set(std::int64_t job_id, std::int64_t file_id, FileMarks marks) {
  std::lock_guard lock(mutex_);
  marks_[{job_id, file_id}] = std::move(marks);
}

void JobFileMarks::clear() {
  std::lock_guard lock(mutex_);
  marks_.clear();
}

}  // namespace demo_service
