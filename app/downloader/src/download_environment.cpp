/*
 * Builds a DownloadEnvironment that binds writing, syncing and renaming to real file operations
 * and carries the extra CA file into the HTTP settings.
 */
#include "app_downloader/download_environment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app_downloader/destination_file.hpp"
#include "app_downloader/final_rename.hpp"

namespace app_downloader {
namespace {

// A sync interrupted by a signal is retried. Any other errno is returned as the error, and an
// empty error_code means success.
std::error_code sync_data(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return {errno, std::generic_category()};
  }
  return {};
}

}  // namespace

DownloadEnvironment default_download_environment(std::string extra_ca_file) {
  DownloadEnvironment environment;
  environment.http.extra_ca_file = std::move(extra_ca_file);
  environment.write_data = [](int fd, std::span<const std::uint8_t> bytes) { return write_all(fd, bytes); };
  environment.sync_data = sync_data;
  environment.rename = [](int folder, const std::string& from, const std::string& to) {
    return rename_no_replace(folder, from, to);
  };
  return environment;
}

}  // namespace app_downloader
