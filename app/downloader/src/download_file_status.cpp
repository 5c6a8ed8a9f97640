/*
 * Reports whether a path holds a regular file and how large it is, treating a missing path as an
 * answer and not as an error.
 */
#include "app_downloader/download_file_status.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {

std::expected<DownloadFileStatus, std::string> download_file_status(const std::string& path) {
  struct stat info {};
  // A NUL would cut the path short and answer for another file.
  const bool has_nul = path.find('\0') != std::string::npos;
  if (has_nul || ::stat(path.c_str(), &info) != 0) {
    const int error = has_nul ? EINVAL : errno;
    // ENOTDIR means a parent in the path is not a directory, so no file can exist there either.
    if (error == ENOENT || error == ENOTDIR) return DownloadFileStatus{.exists = false, .size = 0};
    return std::unexpected(with_cause("Unable to inspect download file at path " + path + ".",
                                      std::generic_category().message(error)));
  }
  // A directory gives exists = false but still carries its stat size, so check exists before using
  // size.
  return DownloadFileStatus{.exists = S_ISREG(info.st_mode),
                            .size = static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace app_downloader
