// ctest-labels: tsan
#include "app_downloader/job_locks.hpp"

#include <gtest/gtest.h>

namespace app_downloader {
namespace {

// Only the job part of an id selects the lock; the file part, negative or not, plays no role. The
// sign of the job id does count: 7 and -7 have different locks.
TEST(JobLock, IsSharedByEveryDownloadOfOneJobId) {
  JobLocks locks;
  const JobLock job = job_lock(locks, TauriDownloadId::job(7));
  EXPECT_EQ(job_lock(locks, TauriDownloadId::file(7, 12)), job);
  EXPECT_EQ(job_lock(locks, TauriDownloadId::file(7, -3)), job);
  EXPECT_EQ(job_lock(locks, TauriDownloadId::job(7)), job);
  EXPECT_NE(job_lock(locks, TauriDownloadId::job(8)), job);
  EXPECT_NE(job_lock(locks, TauriDownloadId::job(-7)), job);
}

// The returned locks are dropped at once, yet their entries stay. The second loop asks for file
// ids of the same 1000 jobs and so adds none.
TEST(JobLock, KeepsAnEntryPerJobIdForTheLifeOfItsRegistry) {
  JobLocks locks;
  job_lock(locks, TauriDownloadId::job(7));
  const std::size_t before = job_lock_count(locks);
  for (std::int64_t id = 1'000'000; id < 1'001'000; ++id) job_lock(locks, TauriDownloadId::job(id));
  EXPECT_EQ(job_lock_count(locks), before + 1000);
  for (std::int64_t id = 1'000'000; id < 1'001'000; ++id) job_lock(locks, TauriDownloadId::file(id, 1));
  EXPECT_EQ(job_lock_count(locks), before + 1000);
}

}  // namespace
}  // namespace app_downloader
