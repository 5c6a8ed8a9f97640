// The work of one download_videos invocation: every file of one item, at most three in flight,
// each either through HOP (when the job has a session) or by the direct transfer. The job
// holds its job lock throughout, keeps the shared job progress and ends with
// DOWNLOAD_JOB_FINISHED, or with the texts of the failed files joined by line breaks in the
// order in which they ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app_downloader/download_environment.hpp"
#include "app_downloader/download_records.hpp"
#include "runtime/task.hpp"

namespace kelvoran_hop {
class HopSession;
}

namespace app_downloader {

struct DownloaderContext;

inline constexpr std::size_t FILES_IN_FLIGHT = 3;

// The failure of an item whose work ended by an exception instead of a result.
inline constexpr std::string_view ITEM_BROKE_ERROR = "The download stopped unexpectedly. Try again.";

// The job's progress, shared by the driver and its running items. The lock is held only for
// an update and the emission that follows it.
struct SharedJobProgress {
  std::shared_mutex lock;
  DownloadJobProgress record;
};

// What one running item needs.
struct FileJob {
  TauriDownloadItem item;
  std::size_t index = 0;
  TauriDownloadId download_id = TauriDownloadId::job(0);
  std::string download_folder;
  DownloaderContext* context = nullptr;
  std::shared_ptr<const kelvoran_hop::HopSession> hop_session;
  std::shared_ptr<SharedJobProgress> progress;
};

runtime::Task<std::expected<void, std::string>> download_job(
    DownloaderContext& context, TauriDownloadId download_id, std::vector<TauriDownloadItem> items,
    std::uint64_t total_files_size, std::string download_folder,
    std::shared_ptr<const kelvoran_hop::HopSession> hop_session, const DownloadEnvironment& environment);

runtime::Task<std::expected<void, std::string>> download_job_item(FileJob job,
                                                                  const DownloadEnvironment& environment);

}  // namespace app_downloader
