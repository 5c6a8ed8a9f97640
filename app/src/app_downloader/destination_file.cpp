/*
 * Owns the descriptor of a partial file from opening to closing, with -1 meaning that none is
 * held. System errors come back as codes or as the user's text.
 */
#include "app_downloader/destination_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {

// The source is left at -1, so its destructor doesn't close the descriptor a second time.
DestinationFile::DestinationFile(DestinationFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DestinationFile& DestinationFile::operator=(DestinationFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DestinationFile::~DestinationFile() { close(); }

void DestinationFile::close() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::error_code DestinationFile::write_all(std::span<const std::uint8_t> bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    // A short write leaves a rest: if 3000 of 8192 bytes were taken, the next round offers the
    // remaining 5192.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<DestinationFile, std::string> open_destination_file(const std::string& path, bool append) {
  // O_APPEND keeps the saved bytes of a resume, O_TRUNC discards them.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(open_destination_error(append, {errno, std::generic_category()}));
  return DestinationFile(fd);
}

}  // namespace app_downloader
