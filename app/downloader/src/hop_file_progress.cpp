#include "app_downloader/hop_file_progress.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app_downloader {

HopFileProgress HopFileProgress::start(const TauriDownloadId& download_id, const TauriDownloadItem& item) {
  return HopFileProgress{.record = {.download_id = download_id,
                                    .job_file_id = item.job_file_id,
                                    .filesize = item.filesize,
                                    .percentage = 0.0,
                                    .transferred = 0,
                                    .transfer_rate = 0.0},
                         .last_report = std::nullopt};
}

void HopFileProgress::bytes_done(std::uint64_t bytes, runtime::Clock::time_point now) {
  if (last_report) {
    const double interval =
        std::max(std::chrono::duration<double>(now - *last_report).count(), HOP_MIN_RATE_INTERVAL_SECS);
    record.transfer_rate = (static_cast<double>(bytes) - static_cast<double>(record.transferred)) /
                           interval * std::ldexp(1.0, -20);
  }
  last_report = now;
  record.transferred = bytes;
  record.percentage =
      record.filesize == 0 ? 0.0 : static_cast<double>(bytes) * 100.0 / static_cast<double>(record.filesize);
}

}  // namespace app_downloader
