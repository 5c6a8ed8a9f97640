// JOB_LOCKS: one asynchronous FIFO mutex per job id, so that every download under one job id
// (a job, a HOP file of it, a direct single file of it) runs one after the other. Entries are
// never removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "app_downloader/download_records.hpp"
#include "runtime/async_mutex.hpp"

namespace app_downloader {

using JobLock = std::shared_ptr<runtime::AsyncMutex>;

struct JobLocks {
  std::mutex mutex;
  std::unordered_map<std::int64_t, JobLock> locks;
};

// The lock of the id's job id (of a `Job` its id, of a `File` its job_id), created if missing.
// Holds the registry's own mutex only for the lookup.
JobLock job_lock(JobLocks& registry, const TauriDownloadId& id);

// How many job ids have a lock.
std::size_t job_lock_count(JobLocks& registry);

}  // namespace app_downloader
