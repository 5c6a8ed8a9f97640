// When a failed direct transfer is tried again: only on transient failures, and only within
// one hour of the first attempt.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace app_downloader {

inline constexpr std::chrono::seconds RETRY_WINDOW{3600};
inline constexpr std::array<std::chrono::seconds, 7> RETRY_DELAYS{
    std::chrono::seconds{1},   std::chrono::seconds{10},   std::chrono::seconds{60},
    std::chrono::seconds{300}, std::chrono::seconds{900},  std::chrono::seconds{1800},
    std::chrono::seconds{3600}};

// True when the error text holds one of the markers of a transient failure.
bool is_retryable_error(std::string_view text) noexcept;

// The wait before the next attempt after attempt number `attempt` (from 1) failed `elapsed`
// after the first attempt began; nothing when the window has run out.
std::optional<std::chrono::nanoseconds> retry_delay(std::uint64_t attempt,
                                                    std::chrono::nanoseconds elapsed) noexcept;

}  // namespace app_downloader
