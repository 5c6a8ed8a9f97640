/*
 * Replaces a program file by writing the new bytes to a temporary file in the same folder and
 * renaming that over the target. Content, permissions and sync must all succeed before the rename,
 * because the new file is live from then on. Up to that point a failure removes the temporary file
 * and leaves the target alone.
 */
#include "updater/installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kelvoran::updater {

namespace {

std::string system_error_text(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Owns one descriptor and closes it once: close() resets the field to -1, so the destructor or a
// second call does nothing. A negative descriptor from a failed open is accepted and never closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// write() may take only part of the bytes, so the loop goes on with the rest; a call interrupted
// by a signal is repeated.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> package) {
  if (!target.is_absolute() || !target.has_filename()) {
    return std::unexpected("the program's path is not absolute: " + target.string());
  }
  const auto folder = target.parent_path();

  // Keep the current permissions (without set-id bits), and at least let the owner run it.
  mode_t mode = 0755;
  struct stat current {};
  // A file with mode 0640 gives 0740, and 04755 gives 0755. When the target cannot be examined,
  // 0755 stays.
  if (::stat(target.c_str(), &current) == 0) mode = (current.st_mode & 0777) | S_IRUSR | S_IXUSR;

  // The same folder means the same file system in the ordinary case, which rename() needs.
  std::string temporary = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(system_error_text("cannot write beside the program", errno));

  // errno is saved first because close() and unlink() may overwrite it before the message is
  // built.
  auto fail = [&](std::string_view what) {
    const int error = errno;
    file.close();
    ::unlink(temporary.c_str());
    return std::unexpected(system_error_text(what, error));
  };
  if (!write_all(file.get(), package)) return fail("cannot write the update");
  // mkostemp creates the file with mode 0600, and fchmod sets the wanted mode regardless of the
  // umask.
  if (::fchmod(file.get(), mode) != 0) return fail("cannot make the update executable");
  if (::fsync(file.get()) != 0) return fail("cannot sync the update");
  // Closed by hand because a file system may report a write error only now, while the old program
  // is still in place.
  if (file.close() != 0) return fail("cannot write the update");
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail("cannot replace the program");

  // The rename itself is durable only once the folder is synced; a failure here changes
  // nothing about what is now in place.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

}  // namespace kelvoran::updater
