// The partial file a direct download writes: opened for appending (a resume) or created anew,
// written piece by piece on the calling task with no buffering of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <system_error>

namespace app_downloader {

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
  // Writes every byte, repeating interrupted and short writes.
  std::error_code write_all(std::span<const std::uint8_t> bytes) noexcept;
  void close() noexcept;

 private:
  int fd_ = -1;
};

// Appending: opened for writing at its end, created if it has vanished; otherwise created anew
// or truncated. Errors are the user's texts ("Unable to open/create destination file.").
std::expected<DestinationFile, std::string> open_destination_file(const std::string& path, bool append);

}  // namespace app_downloader
