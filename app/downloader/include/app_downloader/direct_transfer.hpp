// The direct transfer of one file: an HTTP GET into the partial file (the final name with
// ".download" appended), resumed with a Range request when a partial file exists, given its
// final name once complete and durable, retried on transient failures within one hour of the
// first attempt. File progress goes out at most every 25 ms per body.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_downloader/download_environment.hpp"
#include "app_downloader/download_records.hpp"
#include "runtime/http_client.hpp"
#include "runtime/task.hpp"

namespace app_downloader {

struct DownloaderContext;

inline constexpr std::chrono::milliseconds PROGRESS_EMIT_INTERVAL{25};
inline constexpr std::string_view PARTIAL_SUFFIX = ".download";

// Fixed, and not retried: a folder, a link or anything else but a file has the final name.
inline constexpr std::string_view FINAL_NAME_TAKEN_ERROR =
    "Something that is not a file already has the download's file name, so nothing was saved.";

// A GET of the URL, with "Range: bytes=<start>-" when a start byte is given. Failure to send
// or to receive the answer head is the user's error text.
runtime::Task<std::expected<runtime::HttpResponse, std::string>> send_download_request(
    const runtime::HttpClient& client, const std::string& url, std::optional<std::uint64_t> start_byte);

// Copies the item into <download folder>/<item path>/<name>. File events carry `Job` with the
// item's download_id.
runtime::Task<std::expected<void, std::string>> transfer_direct_file(
    DownloaderContext& context, TauriDownloadItem item, std::string download_folder,
    const DownloadEnvironment& environment);

// transfer_direct_file while holding the job lock of the item's job, so that it runs after
// (and before) every other download of that job.
runtime::Task<std::expected<void, std::string>> download_file(
    DownloaderContext& context, TauriDownloadItem item, std::string download_folder,
    const DownloadEnvironment& environment);

}  // namespace app_downloader
