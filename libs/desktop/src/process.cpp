/*
 * Remembers the arguments and executable path at startup so that the program can later replace
 * itself. `init_process` has to run first; until then both are empty and a restart is refused.
 */
#include "desktop/process.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace desktop {

namespace {
// A function-local static is built on first use, so it does not depend on the initialisation order
// of other files.
std::vector<std::string>& stored_args() {
  static std::vector<std::string> args;
  return args;
}
std::filesystem::path& stored_path() {
  static std::filesystem::path path;
  return path;
}
}  // namespace

void init_process(int argc, char** argv) {
  stored_args().assign(argv, argv + argc);
  std::error_code error;
  // Read now: once an update has replaced the file, /proc/self/exe names the old, deleted one.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) stored_path() = path;
}

const std::vector<std::string>& process_args() { return stored_args(); }
const std::filesystem::path& executable_path() { return stored_path(); }

// Lets a caller learn of a likely failure beforehand; `execv` can still fail afterwards.
std::expected<void, std::string> can_reexec_program() {
  if (executable_path().empty()) return std::unexpected(std::string("the program's path is unknown"));
  if (::access(executable_path().c_str(), X_OK) != 0) {
    return std::unexpected(std::string("cannot start ") + executable_path().string() + ": " + std::strerror(errno));
  }
  return {};
}

std::string reexec_program(const std::vector<std::string>& args) {
  if (executable_path().empty()) return "the program's path is unknown";
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers borrow from `args`, which outlives the call. `execv` needs the closing null
  // pointer.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(executable_path().c_str()));
  argv.push_back(nullptr);
  ::execv(executable_path().c_str(), argv.data());
  // Reached only when `execv` failed, since on success it does not return.
  return std::string("cannot start ") + executable_path().string() + ": " + std::strerror(errno);
}

}  // namespace desktop
