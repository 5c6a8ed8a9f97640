// ctest-labels: tsan
#include "app_downloader/job_locks.hpp"

#include <gtest/gtest.h>

namespace app_downloader {
namespace {

// The file number plays no part, even a negative one, but the sign of the job id does: 7 and -7
// have different locks.
TEST(JobLock, IsSharedByEveryDownloadOfOneJobId) {
  const JobLock job = job_lock(TauriDownloadId::job(7));
  EXPECT_EQ(job_lock(TauriDownloadId::file(7, 12)), job);
  EXPECT_EQ(job_lock(TauriDownloadId::file(7, -3)), job);
  EXPECT_EQ(job_lock(TauriDownloadId::job(7)), job);
  EXPECT_NE(job_lock(TauriDownloadId::job(8)), job);
  EXPECT_NE(job_lock(TauriDownloadId::job(-7)), job);
}

// Counts from `before` because other tests in the process share the registry. The second loop asks
// for the same 1000 job ids through file ids and must add nothing.
TEST(JobLock, KeepsAnEntryPerJobIdForTheLifeOfTheProcess) {
  const std::size_t before = job_lock_count();
  for (std::int64_t id = 1'000'000; id < 1'001'000; ++id) job_lock(TauriDownloadId::job(id));
  EXPECT_EQ(job_lock_count(), before + 1000);
  for (std::int64_t id = 1'000'000; id < 1'001'000; ++id) job_lock(TauriDownloadId::file(id, 1));
  EXPECT_EQ(job_lock_count(), before + 1000);
}

}  // namespace
}  // namespace app_downloader
