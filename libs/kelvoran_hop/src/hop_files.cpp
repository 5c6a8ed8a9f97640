/*
 * Provides the file handling and checks that a transfer rests on: names are vetted, a destination
 * folder is made and confirmed, working files are opened, and a partial response is matched
 * against the bytes already held. The two coroutines do their system calls on the blocking pool,
 * so a failure has two layers: the pool could not run the job, or the job itself returned an
 * error. Both reach the caller as a HopError.
 */
#include "kelvoran_hop/hop_transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "runtime/runtime.hpp"

namespace kelvoran_hop {
namespace {

std::string errno_text(int error) { return std::system_category().message(error); }

}  // namespace

bool is_safe_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 4 keeps the NUL in the set; without it the text would end before that
  // character.
  if (name.find_first_of(std::string_view("/:\\\0", 4)) != std::string_view::npos) return false;
  return name.back() != '.' && name.back() != ' ';
}

HopFile& HopFile::operator=(HopFile&& other) noexcept {
  if (this != &other) {
    close();
    // The source is left at -1, so its destructor does not close the descriptor now held here.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HopFile::~HopFile() { close(); }

void HopFile::close() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

runtime::Task<std::expected<void, HopError>> ensure_destination_dir(std::filesystem::path path) {
  auto done = co_await runtime::run_blocking([&path]() -> std::expected<void, HopError> {
    std::error_code created;
    std::filesystem::create_directories(path, created);
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
      // A creation error tells why the path is missing, so it is preferred to the errno of lstat.
      return std::unexpected(HopError::local_io(created ? created.message() : errno_text(errno)));
    }
    // Something that is there but is no real directory (a file, a link to a folder) is refused
    // as a place to write, whatever the creation said.
    if (!S_ISDIR(info.st_mode)) return std::unexpected(HopError::AccessExpired);
    return {};
  });
  if (!done) co_return std::unexpected(HopError::local_io(done.error().message));
  co_return *done;
}

runtime::Task<std::expected<HopFile, HopError>> open_hop_file(std::filesystem::path path) {
  auto done = co_await runtime::run_blocking([&path]() -> std::expected<HopFile, HopError> {
    struct stat info{};
    int fd = -1;
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return std::unexpected(HopError::local_io(errno_text(errno)));
      // O_EXCL: creation fails if something appeared in the meantime.
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } else if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) {
      return std::unexpected(HopError::FileConflict);
    } else if (!S_ISREG(info.st_mode)) {
      // A pipe, socket or device: opening it could block or write elsewhere.
      return std::unexpected(HopError::FileConflict);
    } else {
      fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return std::unexpected(HopError::local_io(errno_text(errno)));
    // Takes ownership at once, so that the early returns below close the descriptor.
    HopFile file(fd);
    // The path may have changed between lstat and open, so the type is checked again on the file
    // actually opened.
    if (::fstat(fd, &info) != 0) return std::unexpected(HopError::local_io(errno_text(errno)));
    if (!S_ISREG(info.st_mode)) return std::unexpected(HopError::FileConflict);
    return file;
  });
  if (!done) co_return std::unexpected(HopError::local_io(done.error().message));
  co_return std::move(*done);
}

bool content_range_matches(std::string_view value, std::uint64_t kept, std::uint64_t expected) {
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test.
    if (c < 0x20 || c > 0x7e) return false;  // visible ASCII (and blanks) only
  }
  if (expected == 0 || kept >= expected) return false;
  // With kept 100 and expected 500 the one accepted value is "bytes 100-499/500"; the end position
  // is inclusive, hence the minus one.
  std::string wanted = "bytes " + std::to_string(kept) + "-" + std::to_string(expected - 1) + "/" +
                       std::to_string(expected);
  return value == wanted;
}

}  // namespace kelvoran_hop
