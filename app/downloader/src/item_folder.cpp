#include "app_downloader/item_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

int open_retrying(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::expected<UniqueFd, std::string> open_level(int parent, const std::string& level) {
  if (::mkdirat(parent, level.c_str(), 0777) != 0 && errno != EEXIST) {
    return std::unexpected(create_folder_error(last_error()));
  }
  const int fd = open_retrying(parent, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return UniqueFd(fd);
  const std::error_code failed = last_error();
  struct stat info {};
  if (::fstatat(parent, level.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return std::unexpected(std::string(LINKED_FOLDER_ERROR));
  }
  return std::unexpected(create_folder_error(failed));
}

}  // namespace

std::expected<UniqueFd, std::string> open_download_folder(const std::string& download_folder) {
  std::error_code created;
  std::filesystem::create_directories(download_folder, created);
  if (created) return std::unexpected(create_folder_error(created));
  const int fd = open_retrying(AT_FDCWD, download_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(create_folder_error(last_error()));
  return UniqueFd(fd);
}

std::expected<UniqueFd, std::string> open_folder_below(const UniqueFd& parent, std::string_view relative) {
  UniqueFd current(::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0));
  if (!current) return std::unexpected(create_folder_error(last_error()));
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string level(relative.substr(start, end - start));
    start = end + 1;
    if (level.empty() || level == ".") continue;
    auto next = open_level(current.get(), level);
    if (!next) return next;
    current = std::move(*next);
  }
  return current;
}

std::pair<std::string_view, std::string_view> split_file_name(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

}  // namespace app_downloader
