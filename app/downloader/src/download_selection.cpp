#include "app_downloader/download_selection.hpp"

#include <algorithm>
#include <limits>

namespace app_downloader {

bool is_hop_url(std::string_view url) noexcept { return url.starts_with("hop:"); }

bool is_valid_selection(const TauriDownloadId& id, std::span<const TauriDownloadItem> items, bool hop) {
  const std::int64_t job_id = id.job_id();
  if (const auto file_id = id.file_id()) {
    if (!hop || items.size() != 1 || job_id < 1 || *file_id == 0 ||
        *file_id == std::numeric_limits<std::int64_t>::min() || items.front().job_file_id != *file_id) {
      return false;
    }
  } else if (hop && std::ranges::any_of(items, [](const auto& item) { return item.job_file_id < 1; })) {
    return false;
  }
  return std::ranges::all_of(items, [&](const TauriDownloadItem& item) {
    return is_hop_url(item.url) == hop && (!hop || item.download_id == job_id);
  });
}

}  // namespace app_downloader
