// Installing a verified package on Linux: the package is the new executable. It is written
// beside the running one, synced, made executable and renamed over it in one step, so the
// path always holds either the old or the new program, never a part of one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvoran::updater {

std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> package);

// The path of the running executable, read once: after an installation the kernel's own link
// names the replaced (deleted) file.
std::expected<std::filesystem::path, std::string> running_executable();

// This process's command-line arguments, the program's own first.
std::vector<std::string> running_arguments();

// Replaces this process by the program at `path` with `arguments` (argument 0 included).
// Answers only when that fails.
std::string exec_program(const std::filesystem::path& path, const std::vector<std::string>& arguments);

}  // namespace kelvoran::updater
