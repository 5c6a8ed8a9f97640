// One file fetched through HOP into a folder: a slot of the caller's HOP permits, the destination folder
// checked level by level, the working files ".hop-{token}.partial" and ".hop-{token}.tags"
// resumed after their chunks are proven intact, every remaining chunk granted, fetched,
// decrypted and written, and the finished file put in place by a hard link.
//
// Working files, in the destination folder:
//   .hop-{token}.partial   plaintext; chunk i at byte i * 8 MiB, finished chunks only
//   .hop-{token}.tags      32-byte resume tag of chunk i at byte i * 32, no header
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "kelvoran_hop/hop_error.hpp"
#include "kelvoran_hop/hop_event.hpp"
#include "kelvoran_hop/hop_session.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/task.hpp"

namespace kelvoran_hop {

inline constexpr std::chrono::seconds HOP_CHUNK_TIMEOUT{120};

// How many HOP transfers run at once: the size of the semaphore that callers share as their
// HOP permits.
inline constexpr std::size_t HOP_TRANSFERS_AT_ONCE = 3;

// Fetches one file once it holds one of `permits`. `request` carries job_id, file_id and
// version; its index is set here. Ends with nothing or a HopError; abortable at every wait,
// the working files then stay. (With g++ 12 pass a named ChunkRequest: a braced temporary
// inside co_await is destroyed twice.)
runtime::Task<std::expected<void, HopError>> hop_transfer_file(runtime::Semaphore& permits,
                                                               const HopSession& session,
                                                               ChunkRequest request,
                                                               std::uint64_t file_size,
                                                               std::string folder, std::string path,
                                                               std::string file_name,
                                                               HopSink sink);

// False for "", ".", "..", names with "/", ":", "\" or NUL, and names ending in "." or " ".
bool is_safe_file_name(std::string_view name);

// Creates the folder and its missing parents; it must then be a real directory, not a link.
runtime::Task<std::expected<void, HopError>> ensure_destination_dir(std::filesystem::path path);

// An open working file, closed when dropped.
class HopFile {
 public:
  explicit HopFile(int fd) noexcept : fd_(fd) {}
  HopFile(HopFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HopFile& operator=(HopFile&& other) noexcept;
  HopFile(const HopFile&) = delete;
  HopFile& operator=(const HopFile&) = delete;
  ~HopFile();
  int fd() const noexcept { return fd_; }
  void close() noexcept;

 private:
  int fd_;
};

// Opens a working file for reading and writing without truncating it, creating it when
// absent; a directory or link there is a FileConflict. Links are never followed.
runtime::Task<std::expected<HopFile, HopError>> open_hop_file(std::filesystem::path path);

// True when a 206 answer's Content-Range is exactly "bytes {kept}-{expected-1}/{expected}".
bool content_range_matches(std::string_view value, std::uint64_t kept, std::uint64_t expected);

}  // namespace kelvoran_hop
