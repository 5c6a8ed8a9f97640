#include "app_downloader/job_locks.hpp"

namespace app_downloader {

JobLock job_lock(JobLocks& registry, const TauriDownloadId& id) {
  std::lock_guard lock(registry.mutex);
  JobLock& entry = registry.locks[id.job_id()];
  if (!entry) entry = std::make_shared<runtime::AsyncMutex>();
  return entry;
}

std::size_t job_lock_count(JobLocks& registry) {
  std::lock_guard lock(registry.mutex);
  return registry.locks.size();
}

}  // namespace app_downloader
