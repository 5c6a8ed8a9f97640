// Everything the downloads of one program share: the host they report to, the environment
// every transfer is made with, HOP_PERMITS, UPDATE_LOCK and the registries of running
// downloads, job locks and partial-file queues. The program makes one at start-up; every test
// makes its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "app_downloader/active_downloads.hpp"
#include "app_downloader/download_environment.hpp"
#include "app_downloader/download_host.hpp"
#include "app_downloader/job_locks.hpp"
#include "app_downloader/partial_claim.hpp"
#include "kelvoran_hop/hop_transfer.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/try_rw_lock.hpp"

namespace app_downloader {

struct DownloaderContext {
  explicit DownloaderContext(DownloadHost& download_host,
                             DownloadEnvironment download_environment = default_download_environment())
      : host(download_host), environment(std::move(download_environment)) {}
  DownloaderContext(const DownloaderContext&) = delete;
  DownloaderContext& operator=(const DownloaderContext&) = delete;

  DownloadHost& host;
  // What the download commands make their transfers with.
  DownloadEnvironment environment;
  // At most three HOP transfers at once.
  runtime::Semaphore HOP_PERMITS{kelvoran_hop::HOP_TRANSFERS_AT_ONCE};
  // Keeps an installation and downloads apart without anyone waiting: downloads take it for
  // reading, an update's installation and restart for writing, and a try that fails fails the
  // command at once.
  runtime::TryRwLock UPDATE_LOCK;
  ActiveDownloads ACTIVE_DOWNLOADS;
  // Registration numbers from 1, unique for the life of the context.
  std::atomic<std::uint64_t> NEXT_REGISTRATION_ID{1};
  JobLocks JOB_LOCKS;
  PartialQueues PARTIAL_QUEUES;
};

}  // namespace app_downloader
