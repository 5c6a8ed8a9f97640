// Where the running program's executable lives: the path recorded at start-up, or, where the
// process was not started through the program's own entry (tests), the kernel's link to it.
#pragma once

#include <filesystem>

namespace kelvoran {

std::filesystem::path program_path();

}  // namespace kelvoran
