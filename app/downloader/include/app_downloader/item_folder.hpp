// The folder a direct download writes into, reached without following links. The download
// folder is the user's own choice and may itself be a link; every level below it comes from
// the service and is created and opened relative to the level above, so that a link placed
// anywhere below the download folder cannot lead the file out of it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "app_downloader/unique_fd.hpp"

namespace app_downloader {

// Fixed, and not retried: a link there stays a link on the next attempt.
inline constexpr std::string_view LINKED_FOLDER_ERROR =
    "A folder of the download is a link, so nothing was saved.";

// The download folder, created with its missing parents ("Unable to create the destination
// folder." with the cause).
std::expected<UniqueFd, std::string> open_download_folder(const std::string& download_folder);

// Each level of `relative` ("/"-separated; empty and "." levels skipped) below `parent`,
// created when missing and opened as a directory that is no link.
std::expected<UniqueFd, std::string> open_folder_below(const UniqueFd& parent, std::string_view relative);

// A file name that holds a "/" names a file in a folder below: the folder part and the last
// component.
std::pair<std::string_view, std::string_view> split_file_name(std::string_view name);

}  // namespace app_downloader
