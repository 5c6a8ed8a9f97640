#include "app_downloader/download_environment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <kelvoran/build_settings.hpp>

namespace app_downloader {
namespace {

std::error_code sync_data(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return {errno, std::generic_category()};
  }
  return {};
}

// renameat2 with RENAME_NOREPLACE where the file system has it, so that a file that appeared
// under the final name meanwhile is never overwritten; a plain rename where it has not.
std::error_code rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

}  // namespace

DownloadEnvironment default_download_environment() {
  DownloadEnvironment environment;
  environment.http.extra_ca_file = std::string(kelvoran::build::EXTRA_CA_FILE);
  environment.sync_data = sync_data;
  environment.rename = rename_no_replace;
  return environment;
}

DownloadEnvironment& download_environment() {
  static DownloadEnvironment environment = default_download_environment();
  return environment;
}

}  // namespace app_downloader
