// Whether a 206 answer to "Range: bytes=<start>-" really continues the partial file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace app_downloader {

// True only for a Content-Range of "bytes <start>-<last>/<total>" or "bytes <start>-<last>/*"
// whose first byte is exactly `start`, with last >= start and last < total. When the file's size
// is known, last must be size - 1 and a numeric total must equal the size. Anything else (no
// header, another unit, another first byte, a short range) would put foreign bytes at the end of
// the partial file.
bool matches_resume_range(std::optional<std::string_view> content_range, std::uint64_t start,
                          std::optional<std::uint64_t> size);

}  // namespace app_downloader
