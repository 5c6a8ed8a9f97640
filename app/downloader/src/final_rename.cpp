#include "app_downloader/final_rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace app_downloader {

std::error_code rename_no_replace(int folder, const std::string& from, const std::string& to,
                                  RenameAt2 rename_call) {
  if (rename_call == nullptr) rename_call = ::renameat2;
  if (rename_call(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return {errno, std::generic_category()};
  if (::unlinkat(folder, from.c_str(), 0) != 0) return {errno, std::generic_category()};
  return {};
}

}  // namespace app_downloader
