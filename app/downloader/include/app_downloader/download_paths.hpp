// Where a direct download may write. The item's folder and file name come from the service, so
// both are held inside the chosen download folder: nothing absolute, no root or drive prefix, no
// ".." component. Both separators, "/" and "\", count everywhere, so a name that would escape on
// any system is refused on every system.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace app_downloader {

// The refusals name no part of the refused text: it comes from the service and must not be able
// to make the error look like a retryable one.
inline constexpr std::string_view UNSAFE_PATH_ERROR =
    "The download's folder is not inside the selected download folder, so nothing was saved.";
inline constexpr std::string_view UNSAFE_NAME_ERROR =
    "The download's file name does not name a file inside the selected download folder, so "
    "nothing was saved.";
inline constexpr std::string_view EMPTY_NAME_ERROR =
    "The download's file name is empty, so nothing was saved.";

inline constexpr std::string_view DOWNLOAD_FOLDER_ERROR =
    "The selected download folder is not a full folder path, so nothing was saved.";

// The download folder the front end chose: an absolute path without NUL. An empty one would
// write to "/", a relative one into the program's working folder, and a NUL would cut the path
// short where the system reads it.
std::expected<void, std::string> check_download_folder(std::string_view folder);

// The item's folder below the download folder (may be empty).
std::expected<void, std::string> check_item_path(std::string_view path);

// The file's name: the same rules, and it must name a file, not the folder (not empty, not
// ending in a separator or ".").
std::expected<void, std::string> check_file_name(std::string_view name);

}  // namespace app_downloader
