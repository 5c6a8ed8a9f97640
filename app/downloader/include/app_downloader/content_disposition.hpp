// The file name a direct download takes from its answer when the item names none.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace app_downloader {

inline constexpr std::string_view NO_FILENAME_ERROR = "Download response did not include a filename.";

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// From the value of the answer's first Content-Disposition header (nothing when it has none):
// the text after the first "filename=" up to the next one or the end, with every double quote
// at its start and end removed. No header, a value that is not UTF-8 or no "filename=" give
// NO_FILENAME_ERROR. The name may come out empty; check_file_name refuses that.
std::expected<std::string, std::string> filename_from_content_disposition(
    std::optional<std::string_view> header_value);

}  // namespace app_downloader
