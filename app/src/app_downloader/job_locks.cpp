/*
 * Keeps one AsyncMutex per job id in a process-wide map; entries are never removed, so equal job
 * ids get the same lock.
 */
#include "app_downloader/job_locks.hpp"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace app_downloader {
namespace {

struct JobLocks {
  std::mutex mutex;
  std::unordered_map<std::int64_t, JobLock> locks;
};

JobLocks& JOB_LOCKS() {
  static JobLocks registry;
  return registry;
}

}  // namespace

JobLock job_lock(const TauriDownloadId& id) {
  JobLocks& registry = JOB_LOCKS();
  std::lock_guard lock(registry.mutex);
  JobLock& entry = registry.locks[id.job_id()];
  // operator[] inserts a null pointer for a new id; filling it under the registry mutex keeps two
  // first callers from making two locks.
  if (!entry) entry = std::make_shared<runtime::AsyncMutex>();
  return entry;
}

std::size_t job_lock_count() {
  JobLocks& registry = JOB_LOCKS();
  std::lock_guard lock(registry.mutex);
  return registry.locks.size();
}

}  // namespace app_downloader
