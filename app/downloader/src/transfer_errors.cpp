#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {

std::string with_cause(std::string_view sentence, std::string_view cause) {
  std::string text(sentence);
  text += "\nError: ";
  text += cause;
  return text;
}

std::string send_request_error(std::optional<std::uint64_t> start_byte, std::string_view cause) {
  if (!start_byte) return with_cause("Failed to send request to download the file.", cause);
  return with_cause("Failed to send resume request from byte " + std::to_string(*start_byte) + ".",
                    cause);
}

std::string open_destination_error(bool append, const std::error_code& error) {
  return with_cause(append ? "Unable to open destination file." : "Unable to create destination file.",
                    error.message());
}

std::string create_folder_error(const std::error_code& error) {
  return with_cause("Unable to create the destination folder.", error.message());
}

std::string write_file_error(const std::error_code& error) {
  return with_cause("Error while writing to file.", error.message());
}

std::string map_rename_error(const std::error_code& error) {
  return with_cause("Unable to rename complete download file.", error.message());
}

std::string rename_completed_error(const std::error_code& error) {
  return with_cause("Unable to rename completed download file.", error.message());
}

std::string map_stream_error(std::string_view cause) {
  return with_cause("Error while downloading the file.", cause);
}

}  // namespace app_downloader
