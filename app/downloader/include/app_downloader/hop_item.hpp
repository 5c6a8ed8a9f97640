// One HOP item of a job: the HOP client fetches it, its reports become HOP status and file
// progress events of the job's download id, and a failure becomes the Failed status.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "app_downloader/download_environment.hpp"
#include "app_downloader/hop_file_progress.hpp"
#include "app_downloader/job_driver.hpp"
#include "kelvoran_hop/hop_event.hpp"
#include "runtime/task.hpp"

namespace app_downloader {

// The session of a HOP job, built on the API base with the user's token; the error is the
// sentence the user sees.
std::expected<std::shared_ptr<const kelvoran_hop::HopSession>, std::string> build_hop_session(
    std::string_view api_base, std::string token, const DownloadEnvironment& environment);

// Turns one report of the HOP client into events: Waiting, Started and Retry become HOP
// status events, BytesDone the file's progress. Never waits.
void hop_progress_sink(DownloaderContext& context, HopFileProgress& file, runtime::Clock& clock,
                       const kelvoran_hop::HopEvent& event);

runtime::Task<std::expected<void, std::string>> download_hop_item(const FileJob& job,
                                                                  const DownloadEnvironment& environment);

}  // namespace app_downloader
