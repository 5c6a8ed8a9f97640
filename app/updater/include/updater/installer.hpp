// Installing a verified package on Linux: the package is the new executable. It is written
// beside the running one, synced, made executable and renamed over it in one step, so the
// path always holds either the old or the new program, never a part of one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace kelvoran::updater {

std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> package);

}  // namespace kelvoran::updater
