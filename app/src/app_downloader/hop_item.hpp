// One HOP item of a job: the HOP client fetches it, its reports become HOP status and file
// progress events of the job's download id, and a failure becomes the Failed status.
#pragma once

#include <expected>
#include <string>

#include "app_downloader/job_driver.hpp"
#include "runtime/task.hpp"

namespace app_downloader {

runtime::Task<std::expected<void, std::string>> download_hop_item(const FileJob& job);

}  // namespace app_downloader
