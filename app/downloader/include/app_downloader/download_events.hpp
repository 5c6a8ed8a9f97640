// The download events to the front end. Each progress, finish and cancel event goes out twice,
// first under its per-download name (the plain name, "_" and the download key), then under the
// plain name; the HOP status goes out under its plain name only. Every event goes out through
// the context's host, checked against the context's ACTIVE_DOWNLOADS and sent while its lock is
// held: nothing of a download flagged cancelled is sent, and the two copies of an event go out
// next to each other.
#pragma once

#include <string_view>

#include "app_downloader/download_records.hpp"

namespace app_downloader {

class DownloadHost;
struct DownloaderContext;

inline constexpr std::string_view DOWNLOAD_JOB_PROGRESS = "DOWNLOAD_JOB_PROGRESS";
inline constexpr std::string_view DOWNLOAD_JOB_FINISHED = "DOWNLOAD_JOB_FINISHED";
inline constexpr std::string_view DOWNLOAD_JOB_FILE_PROGRESS = "DOWNLOAD_JOB_FILE_PROGRESS";
inline constexpr std::string_view DOWNLOAD_JOB_FILE_FINISHED = "DOWNLOAD_JOB_FILE_FINISHED";
inline constexpr std::string_view DOWNLOAD_JOB_CANCELLED = "DOWNLOAD_JOB_CANCELLED";
inline constexpr std::string_view DOWNLOAD_HOP_STATUS = "DOWNLOAD_HOP_STATUS";

void emit_job_progress(DownloaderContext& context, DownloadJobProgress& progress);
// Sets `percentage` to 100.0 first (unless silenced).
void emit_job_finished(DownloaderContext& context, DownloadJobProgress& progress);
void emit_file_progress(DownloaderContext& context, DownloadFileProgress& progress);
// Sets `percentage` to 100.0 and `transferred` to `filesize` first (unless silenced).
void emit_file_finished(DownloaderContext& context, DownloadFileProgress& progress);
void emit_hop_status(DownloaderContext& context, HopStatus& status);

// The two cancel events with the bare id as payload. The caller holds the registry lock.
void send_cancel_events(DownloadHost& host, const TauriDownloadId& id);

}  // namespace app_downloader
