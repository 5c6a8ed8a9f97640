// The partial file a direct download writes: opened relative to its folder without following a
// link, never blocking on what is not a regular file, then resumed at its end or started anew,
// and written at its position with no buffering of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace app_downloader {

// Fixed, and not retried: a link, a folder, a pipe or a device at the partial file's name.
inline constexpr std::string_view PARTIAL_NOT_FILE_ERROR =
    "The download's partial file is a link or not a regular file, so nothing was saved.";

class DestinationFile {
 public:
  DestinationFile() = default;
  explicit DestinationFile(int fd) noexcept : fd_(fd) {}
  DestinationFile(DestinationFile&& other) noexcept;
  DestinationFile& operator=(DestinationFile&& other) noexcept;
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;
  ~DestinationFile();

  int fd() const noexcept { return fd_; }
  // Writes every byte at the file position, repeating interrupted and short writes.
  std::error_code write_all(std::span<const std::uint8_t> bytes) noexcept;
  void close() noexcept;

 private:
  int fd_ = -1;
};

// Writes every byte at the file position of `fd`, repeating interrupted and short writes.
std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) noexcept;

struct OpenedDestination {
  DestinationFile file;
  bool created = false;  // no file had that name before
};

// Opens the partial file `name` in the folder for reading and writing, created when missing,
// never through a link and never waiting (O_NONBLOCK: a pipe there would block the open). Only
// a regular file is accepted. Errors are the user's texts ("Unable to open destination file."
// for an existing file, "Unable to create destination file." otherwise, PARTIAL_NOT_FILE_ERROR).
std::expected<OpenedDestination, std::string> open_destination_file(int folder, const std::string& name);

// Appending: positioned at its end; otherwise cut to 0 bytes. Errors as above.
std::expected<void, std::string> start_destination_file(DestinationFile& file, bool append);

}  // namespace app_downloader
