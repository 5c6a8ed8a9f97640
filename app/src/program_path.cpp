/*
 * Prefers the framework's recorded path and falls back to procfs; a failed lookup gives an empty
 * path, not an exception.
 */
#include "program_path.hpp"

#include <system_error>

#include "desktop/process.hpp"

namespace kelvoran {

std::filesystem::path program_path() {
  if (!desktop::executable_path().empty()) return desktop::executable_path();
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace kelvoran
