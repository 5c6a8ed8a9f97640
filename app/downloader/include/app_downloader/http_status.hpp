// The answer status of a direct download: 2xx goes on, anything else is the user's error text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace app_downloader {

// The standard reason phrase of an HTTP status code, or nothing for a code without one.
std::optional<std::string_view> http_reason_phrase(long status) noexcept;

// Success for 200 to 299; otherwise "Failed to download the video. HTTP status: " followed by
// the code, a blank and its reason phrase (or "<unknown status code>").
std::expected<void, std::string> check_http_status(long status);

}  // namespace app_downloader
