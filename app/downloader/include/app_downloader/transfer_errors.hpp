// The error texts of a direct transfer. Most are a sentence, a line break, "Error: " and the
// cause; the retry rule reads these texts, so they are built in this one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace app_downloader {

// A sentence followed by "\nError: " and the cause.
std::string with_cause(std::string_view sentence, std::string_view cause);

// A GET that was not sent or not answered; with a start byte, the ranged resume request.
std::string send_request_error(std::optional<std::uint64_t> start_byte, std::string_view cause);

// "Unable to open destination file." (appending) or "Unable to create destination file.".
std::string open_destination_error(bool append, const std::error_code& error);

std::string create_folder_error(const std::error_code& error);
std::string write_file_error(const std::error_code& error);

// The rename of a partial file that was already complete before any body was read.
std::string map_rename_error(const std::error_code& error);

// The rename of the partial file after its body was written.
std::string rename_completed_error(const std::error_code& error);

// The body stream broke off.
std::string map_stream_error(std::string_view cause);

// The cause when a body of a known size ended cleanly before the whole file came; the attempt
// is retried and resumes after what was written.
inline constexpr std::string_view SHORT_BODY_CAUSE = "the answer ended before the whole file arrived";
// A body longer than the file's size: nothing beyond the size is written and the file does
// not get its final name. Not retried: the same answer would come again.
inline constexpr std::string_view OVERLONG_BODY_ERROR =
    "The server sent more data than the file's size, so the file was not saved.";

}  // namespace app_downloader
