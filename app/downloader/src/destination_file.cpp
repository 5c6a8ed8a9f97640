/*
 * Opens, positions and writes a download's partial file through a descriptor with a single owner.
 * Opening leaves existing content alone; start_destination_file then either keeps it for a resume
 * or empties the file, and must run before the first write.
 */
#include "app_downloader/destination_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

int open_retrying(int folder, const char* name, int flags) {
  int fd;
  do {
    // The mode counts only when O_CREAT makes the file, and the umask still narrows it.
    fd = ::openat(folder, name, flags, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// What an open refuses because the name is a link (ELOOP), a folder (EISDIR) or a socket or a
// device without its driver (ENXIO, EOPNOTSUPP).
bool names_no_regular_file(int error) {
  return error == ELOOP || error == EISDIR || error == ENXIO || error == EOPNOTSUPP;
}

}  // namespace

DestinationFile::DestinationFile(DestinationFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DestinationFile& DestinationFile::operator=(DestinationFile&& other) noexcept {
  // Without this check a self-move would close the file it is meant to keep.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DestinationFile::~DestinationFile() { close(); }

void DestinationFile::close() noexcept {
  // The member becomes -1 before the call, so a later close() or the destructor does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::error_code DestinationFile::write_all(std::span<const std::uint8_t> bytes) noexcept {
  // Qualified, because the bare name would find this member instead of the free function.
  return app_downloader::write_all(fd_, bytes);
}

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    // A write may take only part: 4 of 10 bytes leave 6 for the next round. After an error, the
    // bytes already written stay in the file.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<OpenedDestination, std::string> open_destination_file(int folder, const std::string& name) {
  constexpr int FLAGS = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  // Created exclusively first, so that the caller knows whether the file is its own.
  bool created = true;
  int fd = open_retrying(folder, name.c_str(), FLAGS | O_CREAT | O_EXCL);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    // A link under the name also ends the exclusive open with EEXIST; this second open then
    // refuses it through O_NOFOLLOW.
    fd = open_retrying(folder, name.c_str(), FLAGS);
  }
  if (fd < 0) {
    if (names_no_regular_file(errno)) return std::unexpected(std::string(PARTIAL_NOT_FILE_ERROR));
    return std::unexpected(open_destination_error(!created, last_error()));
  }
  // Owns the descriptor from here on, so the error returns below close it.
  DestinationFile file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(open_destination_error(!created, last_error()));
  // Some other kinds of file, such as a FIFO, can be opened without an error and are caught only
  // here.
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(PARTIAL_NOT_FILE_ERROR));
  return OpenedDestination{.file = std::move(file), .created = created};
}

std::expected<void, std::string> start_destination_file(DestinationFile& file, bool append) {
  if (append) {
    if (::lseek(file.fd(), 0, SEEK_END) < 0) return std::unexpected(open_destination_error(true, last_error()));
    return {};
  }
  // Truncating does not move the file position, so the seek back to the start is needed as well.
  if (::ftruncate(file.fd(), 0) != 0 || ::lseek(file.fd(), 0, SEEK_SET) < 0) {
    return std::unexpected(open_destination_error(false, last_error()));
  }
  return {};
}

}  // namespace app_downloader
