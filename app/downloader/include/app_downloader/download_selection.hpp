// Which selections a download command accepts: a direct download holds no "hop:" address; a HOP
// download holds only "hop:" addresses of its own job; a single HOP file is exactly one item.
#pragma once

#include <span>

#include "app_downloader/download_records.hpp"

namespace app_downloader {

inline constexpr std::string_view INVALID_SELECTION_ERROR = "Invalid download selection.";

bool is_hop_url(std::string_view url) noexcept;

bool is_valid_selection(const TauriDownloadId& id, std::span<const TauriDownloadItem> items, bool hop);

}  // namespace app_downloader
