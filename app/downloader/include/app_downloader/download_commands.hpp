// The front end's download commands in their fixed frames: HOP session and selection check
// (download_videos only), background work of the host, UPDATE_LOCK, registration in
// ACTIVE_DOWNLOADS (all of the context), the work under its abort handle, the cancel rule, the end notification
// (download_videos only), release. The command table reads the arguments and calls these.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_downloader/download_records.hpp"
#include "runtime/task.hpp"

namespace app_downloader {

struct DownloaderContext;

inline constexpr std::string_view UPDATE_IN_PROGRESS_ERROR =
    "An app update is being installed. Try again shortly.";

// `hop_session` is the user's access token, or nothing for a direct download; `api_base` is
// the API base URL the session is built on. The context outlives the command.
runtime::Task<std::expected<void, std::string>> download_videos(
    DownloaderContext& context, TauriDownloadId download_id, std::vector<TauriDownloadItem> items,
    std::int64_t total_files_size, std::string download_path, std::optional<std::string> hop_session,
    std::string api_base);

runtime::Task<std::expected<void, std::string>> download_video(DownloaderContext& context,
                                                               TauriDownloadItem item,
                                                               std::string download_path);

}  // namespace app_downloader
