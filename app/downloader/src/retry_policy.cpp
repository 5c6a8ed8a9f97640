#include "app_downloader/retry_policy.hpp"

#include <algorithm>

namespace app_downloader {
namespace {

constexpr std::array<std::string_view, 6> RETRY_MARKERS{
    "Failed to send request",
    "Failed to send resume request",
    "Error while downloading the file",
    "HTTP status: 408",
    "HTTP status: 429",
    "HTTP status: 5",
};

}  // namespace

bool is_retryable_error(std::string_view text) noexcept {
  return std::ranges::any_of(RETRY_MARKERS,
                             [text](std::string_view marker) { return text.contains(marker); });
}

std::optional<std::chrono::nanoseconds> retry_delay(std::uint64_t attempt,
                                                    std::chrono::nanoseconds elapsed) noexcept {
  if (elapsed >= RETRY_WINDOW) return std::nullopt;
  const std::chrono::nanoseconds remaining = RETRY_WINDOW - elapsed;
  const std::size_t index = std::min<std::uint64_t>(std::max<std::uint64_t>(attempt, 1),
                                                    RETRY_DELAYS.size()) - 1;
  return std::min<std::chrono::nanoseconds>(remaining, RETRY_DELAYS[index]);
}

}  // namespace app_downloader
