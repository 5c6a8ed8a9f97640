// The front end's download commands in their fixed frames: HOP session and selection check
// (download_videos only), background-work counter, update lock, registration in
// ACTIVE_DOWNLOADS, the work under its abort handle, the cancel rule, the end notification
// (download_videos only), release. The command table reads the arguments and calls these.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_downloader/download_records.hpp"
#include "desktop/app_handle.hpp"
#include "runtime/task.hpp"

namespace app_downloader {

inline constexpr std::string_view UPDATE_IN_PROGRESS_ERROR =
    "An app update is being installed. Try again shortly.";

// `hop_session` is the user's access token, or nothing for a direct download; `api_base` is
// the API base URL the session is built on.
runtime::Task<std::expected<void, std::string>> download_videos(
    desktop::AppHandle app, TauriDownloadId download_id, std::vector<TauriDownloadItem> items,
    std::int64_t total_files_size, std::string download_path, std::optional<std::string> hop_session,
    std::string api_base);

runtime::Task<std::expected<void, std::string>> download_video(desktop::AppHandle app, TauriDownloadItem item,
                                                               std::string download_path);

}  // namespace app_downloader
