// The live record of one HOP file: the HOP client reports the bytes in place after each chunk,
// and each report becomes the file's progress, with the rate measured between two reports.
#pragma once

#include <cstdint>
#include <optional>

#include "app_downloader/download_records.hpp"
#include "runtime/clock.hpp"

namespace app_downloader {

// Reports closer together than this are rated as if this far apart.
inline constexpr double HOP_MIN_RATE_INTERVAL_SECS = 0.001;

struct HopFileProgress {
  // Carries the job's download id (not the item's job id) and the item's file id and size.
  DownloadFileProgress record;
  std::optional<runtime::Clock::time_point> last_report;

  static HopFileProgress start(const TauriDownloadId& download_id, const TauriDownloadItem& item);

  // `bytes` of the file are in place at `now`: the rate (from the second report on), the
  // bytes and the percentage of the record follow.
  void bytes_done(std::uint64_t bytes, runtime::Clock::time_point now);
};

}  // namespace app_downloader
