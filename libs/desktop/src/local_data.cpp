/*
 * Finds the data folder for an application identifier, creates it if needed and returns its path,
 * or an error text.
 */
#include "desktop/local_data.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace desktop {

std::expected<std::filesystem::path, std::string> resolve_local_data_dir(std::string_view identifier) {
  // The identifier becomes exactly one path component: "a/b" or ".." would lead to a folder other
  // than a direct child of the base.
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." || identifier == "..")
    return std::unexpected("not a usable application identifier: \"" + std::string(identifier) + "\"");
  std::filesystem::path base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as if unset, and HOME decides instead.
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME is set"));
    base = std::filesystem::path(home) / ".local" / "share";
  }
  std::error_code error;
  std::filesystem::create_directories(base, error);
  if (error) return std::unexpected("cannot create " + base.string() + ": " + error.message());
  auto dir = base / std::string(identifier);
  // Mode 0700 applies to a newly made folder only. EEXIST is also reported for a plain file, which
  // the `stat` below sorts out.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot create " + dir.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::unexpected(dir.string() + " is not a folder");
  return dir;
}

}  // namespace desktop
