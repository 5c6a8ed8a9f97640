#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

// Records the program's arguments and the path of its executable; call first thing in main().
void init_process(int argc, char** argv);
const std::vector<std::string>& process_args();
// The executable as it was at start-up (a replaced file is started anew from this path).
const std::filesystem::path& executable_path();

// Replaces the process by a new start of the executable with `args` (args[0] is the program's
// own name). Answers only on failure, with the reason.
std::string reexec_program(const std::vector<std::string>& args);
// Whether reexec_program can be expected to succeed: the executable is known and may be run.
std::expected<void, std::string> can_reexec_program();

}  // namespace desktop
