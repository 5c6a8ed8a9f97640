// Whether a file is already saved: the answer of the command `download_file_status`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app_downloader/download_records.hpp"

namespace app_downloader {

// Follows symbolic links. Nothing there gives exists false and size 0; only a regular file
// exists; any other failure is the user's error text.
std::expected<DownloadFileStatus, std::string> download_file_status(const std::string& path);

}  // namespace app_downloader
