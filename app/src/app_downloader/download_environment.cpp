/*
 * Fills a DownloadEnvironment with the real file operations (write, sync, rename without
 * replacing) and the CA file for HTTP. download_environment builds it on the first call and
 * returns the same object by reference afterwards, so a member replaced through that reference
 * holds for later callers too.
 */
#include "app_downloader/download_environment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <kelvoran/build_settings.hpp>

#include "app_downloader/destination_file.hpp"
#include "app_downloader/final_rename.hpp"

namespace app_downloader {
namespace {

std::error_code sync_data(int fd) {
  // A signal can interrupt the sync, so EINTR tries again; any other errno is returned at once.
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return {errno, std::generic_category()};
  }
  return {};
}

}  // namespace

DownloadEnvironment default_download_environment() {
  DownloadEnvironment environment;
  environment.http.extra_ca_file = std::string(kelvoran::build::EXTRA_CA_FILE);
  environment.write_data = [](int fd, std::span<const std::uint8_t> bytes) { return write_all(fd, bytes); };
  environment.sync_data = sync_data;
  environment.rename = [](int folder, const std::string& from, const std::string& to) {
    return rename_no_replace(folder, from, to);
  };
  return environment;
}

DownloadEnvironment& download_environment() {
  static DownloadEnvironment environment = default_download_environment();
  return environment;
}

}  // namespace app_downloader
