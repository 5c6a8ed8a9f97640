#include "kelvoran_hop/hop_transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "kelvoran_hop/chunk_crypto.hpp"
#include "runtime/runtime.hpp"

namespace kelvoran_hop {
namespace {

constexpr std::size_t TAG_SIZE = 32;
constexpr std::size_t COMPARE_BUFFER = 64 * 1024;

std::string errno_text(int error) { return std::system_category().message(error); }

HopError pool_failure(const runtime::BlockingFailed& failed) { return HopError::local_io(failed.message); }

// Runs a file operation on the blocking pool; a job the pool could not run is LocalIo too.
template <class F>
runtime::Task<std::expected<void, HopError>> file_step(F fn) {
  auto done = co_await runtime::run_blocking(std::move(fn));
  if (!done) co_return std::unexpected(pool_failure(done.error()));
  co_return *done;
}

std::expected<void, HopError> write_all(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(HopError::local_io(errno_text(errno)));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

// Starts writing a range to disk without waiting for it, so that the disk works while the
// next chunks come in and the final sync has little left to do. Only a hint: the final sync
// is what makes the data durable.
void start_writeback(int fd, std::uint64_t offset, std::size_t size) {
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::expected<std::size_t, HopError> read_up_to(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(HopError::local_io(errno_text(errno)));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::expected<std::uint64_t, HopError> file_length(int fd) {
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::unexpected(HopError::local_io(errno_text(errno)));
  return static_cast<std::uint64_t>(info.st_size);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// How the final file compares with a finished partial file that could not be linked to it.
enum class Existing { same, different };

std::expected<Existing, HopError> compare_existing(const std::filesystem::path& final_path,
                                                   const std::filesystem::path& partial_path,
                                                   std::uint64_t file_size) {
  struct stat final_info{};
  if (::lstat(final_path.c_str(), &final_info) != 0)
    return std::unexpected(HopError::local_io(errno_text(errno)));
  if (!S_ISREG(final_info.st_mode) || static_cast<std::uint64_t>(final_info.st_size) != file_size)
    return Existing::different;
  struct stat partial_info{};
  if (::lstat(partial_path.c_str(), &partial_info) != 0)
    return std::unexpected(HopError::local_io(errno_text(errno)));
  // On a file system that ignores case the final name can be the partial file itself;
  // removing "the partial file" would then remove the finished file.
  if (final_info.st_dev == partial_info.st_dev && final_info.st_ino == partial_info.st_ino)
    return Existing::different;
  HopFile final_file(::open(final_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (final_file.fd() < 0) return std::unexpected(HopError::local_io(errno_text(errno)));
  HopFile partial_file(::open(partial_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (partial_file.fd() < 0) return std::unexpected(HopError::local_io(errno_text(errno)));
  std::vector<std::uint8_t> final_run(COMPARE_BUFFER);
  std::vector<std::uint8_t> partial_run(COMPARE_BUFFER);
  std::uint64_t offset = 0;
  for (;;) {
    ssize_t n;
    do {
      n = ::pread(final_file.fd(), final_run.data(), final_run.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::unexpected(HopError::local_io(errno_text(errno)));
    if (n == 0) return Existing::same;
    auto got = read_up_to(partial_file.fd(), partial_run.data(), static_cast<std::size_t>(n), offset);
    if (!got) return std::unexpected(got.error());
    if (*got != static_cast<std::size_t>(n) ||
        std::memcmp(final_run.data(), partial_run.data(), static_cast<std::size_t>(n)) != 0)
      return Existing::different;
    offset += static_cast<std::uint64_t>(n);
  }
}

// The number of chunks of a file, or nothing when the file's bytes cannot all be placed: the
// size comes from the service, and a size near 2^64 would wrap the count to zero and let an
// empty partial file pass as the finished file. Every byte offset must also fit in off_t for
// the positioned writes, cuts and reads.
std::optional<std::uint64_t> checked_chunk_count(std::uint64_t file_size) noexcept {
  std::uint64_t rounded = 0;
  if (__builtin_add_overflow(file_size, HOP_CHUNK_SIZE - 1, &rounded)) return std::nullopt;
  if (file_size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::nullopt;
  return rounded / HOP_CHUNK_SIZE;
}

// Puts the finished partial file in place under the final name.
std::expected<void, HopError> finish_files(const std::filesystem::path& final_path,
                                           const std::filesystem::path& partial_path,
                                           const std::filesystem::path& tags_path,
                                           std::uint64_t file_size) {
  if (::link(partial_path.c_str(), final_path.c_str()) != 0) {
    const int error = errno;
    if (error != EEXIST) return std::unexpected(HopError::local_io(errno_text(error)));
    auto existing = compare_existing(final_path, partial_path, file_size);
    if (!existing) return std::unexpected(existing.error());
    if (*existing == Existing::different) return std::unexpected(HopError::FileConflict);
  }
  if (::unlink(partial_path.c_str()) != 0) return std::unexpected(HopError::local_io(errno_text(errno)));
  ::unlink(tags_path.c_str());  // a tags file left behind only costs space
  return {};
}

}  // namespace

runtime::Task<std::expected<void, HopError>> hop_transfer_file(runtime::Semaphore& permits,
                                                               const HopSession& session,
                                                               ChunkRequest request,
                                                               std::uint64_t file_size,
                                                               std::string folder, std::string path,
                                                               std::string file_name,
                                                               HopSink sink) {
  // 1. The version token must be a key text; only its validity matters.
  if (auto token = decode_hop_key(request.version); !token) {
    co_return std::unexpected(HopError::VerificationFailed);
  } else {
    token->wipe();
  }
  // 2. Inputs.
  const std::optional<std::uint64_t> chunks = checked_chunk_count(file_size);
  if (file_size == 0 || !chunks || !folder.starts_with("/") || !is_safe_file_name(file_name))
    co_return std::unexpected(HopError::AccessExpired);

  // 3. A slot.
  std::optional<runtime::SemaphorePermit> permit = permits.try_acquire();
  if (!permit) {
    sink(HopEvent{HopEvent::Waiting{}});
    permit.emplace(co_await permits.acquire());
  }
  sink(HopEvent{HopEvent::Started{}});

  // 4. The destination folder, level by level.
  std::filesystem::path destination(folder);
  if (auto made = co_await ensure_destination_dir(destination); !made) co_return std::unexpected(made.error());
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find_first_of("/\\", begin);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(begin, end - begin);
    begin = end + 1;
    if (component.empty() || component == ".") continue;
    if (!is_safe_file_name(component)) co_return std::unexpected(HopError::AccessExpired);
    destination /= component;
    if (auto made = co_await ensure_destination_dir(destination); !made)
      co_return std::unexpected(made.error());
  }

  // 5. The final and the working paths. Names are also compared without regard to ASCII
  // case, so that on a file system that ignores case the final name is never a working file.
  const std::string partial_name = ".hop-" + request.version + ".partial";
  const std::string tags_name = ".hop-" + request.version + ".tags";
  const auto final_path = destination / file_name;
  const auto partial_path = destination / partial_name;
  const auto tags_path = destination / tags_name;
  if (final_path == partial_path || final_path == tags_path ||
      ascii_lower(file_name) == ascii_lower(partial_name) || ascii_lower(file_name) == ascii_lower(tags_name))
    co_return std::unexpected(HopError::FileConflict);

  // 6. The working files.
  auto partial = co_await open_hop_file(partial_path);
  if (!partial) co_return std::unexpected(partial.error());
  auto tags = co_await open_hop_file(tags_path);
  if (!tags) co_return std::unexpected(tags.error());

  // 7. Resume candidates: whole chunks with a tag each, never the last chunk.
  const std::uint64_t chunk_count = *chunks;
  std::uint64_t partial_length = 0;
  std::uint64_t tags_length = 0;
  if (auto lengths = co_await file_step([&]() -> std::expected<void, HopError> {
        auto p = file_length(partial->fd());
        if (!p) return std::unexpected(p.error());
        auto t = file_length(tags->fd());
        if (!t) return std::unexpected(t.error());
        partial_length = *p;
        tags_length = *t;
        return {};
      });
      !lengths)
    co_return std::unexpected(lengths.error());
  const std::uint64_t candidates =
      std::min({chunk_count - 1, tags_length / TAG_SIZE, partial_length / HOP_CHUNK_SIZE});

  // 8. The first grant, whose key is the file key of the whole transfer.
  request.index = candidates;
  auto first = co_await request_chunk_grant(session, request, sink);
  if (!first) co_return std::unexpected(first.error());
  HopKey file_key = std::move(first->key);
  std::optional<boost::urls::url> kept_grant_url = std::move(first->url);

  // 9. Verify the candidates, in step, through one 8 MiB buffer. The tag is computed in the
  // same pool job as the read, each MiB as soon as it is in, while it is still in that core's
  // cache.
  std::uint64_t verified = 0;
  if (candidates > 0) {
    std::vector<std::uint8_t> chunk(HOP_CHUNK_SIZE);
    Digest stored{};
    for (; verified < candidates; ++verified) {
      const std::uint64_t k = verified;
      bool matched = false;
      auto got = co_await file_step([&]() -> std::expected<void, HopError> {
        constexpr std::size_t PIECE = std::size_t{1} << 20;
        auto mac = resume_mac(file_key, k);
        if (!mac) return std::unexpected(HopError::VerificationFailed);
        for (std::size_t at = 0; at < chunk.size(); at += PIECE) {
          auto c = read_up_to(partial->fd(), chunk.data() + at, PIECE, k * HOP_CHUNK_SIZE + at);
          if (!c) return std::unexpected(c.error());
          if (*c != PIECE) return std::unexpected(HopError::local_io("working file shorter than it was"));
          if (!mac->update(std::span(chunk).subspan(at, PIECE))) return std::unexpected(HopError::VerificationFailed);
        }
        auto t = read_up_to(tags->fd(), stored.data(), stored.size(), k * TAG_SIZE);
        if (!t) return std::unexpected(t.error());
        if (*t != stored.size()) return std::unexpected(HopError::local_io("working file shorter than it was"));
        const auto computed = mac->finish();
        if (!computed) return std::unexpected(HopError::VerificationFailed);
        matched = constant_time_equal(*computed, stored);
        return {};
      });
      if (!got) co_return std::unexpected(got.error());
      if (!matched) break;
    }
  }

  // 10. Cut both files to the verified chunks.
  const std::uint64_t k = verified;
  if (auto cut = co_await file_step([&]() -> std::expected<void, HopError> {
        if (::ftruncate(partial->fd(), static_cast<off_t>(k * HOP_CHUNK_SIZE)) != 0 ||
            ::ftruncate(tags->fd(), static_cast<off_t>(k * TAG_SIZE)) != 0)
          return std::unexpected(HopError::local_io(errno_text(errno)));
        return {};
      });
      !cut)
    co_return std::unexpected(cut.error());
  sink(HopEvent{HopEvent::BytesDone{k * HOP_CHUNK_SIZE}});

  // 11. The remaining chunks, strictly one after another. One allocation serves every chunk:
  // the plaintext handed back by the decryption becomes the next receive buffer.
  std::vector<std::uint8_t> buffer;
  for (std::uint64_t i = k; i < chunk_count; ++i) {
    request.index = i;
    const ChunkBounds bounds = chunk_bounds(file_size, i);
    if (!bounds.valid) co_return std::unexpected(HopError::VerificationFailed);
    const std::size_t expected = static_cast<std::size_t>(bounds.length) + CHUNK_OVERHEAD;
    // One byte of room beyond the object shows a body that is too long.
    buffer.resize(expected + 1);
    std::size_t kept = 0;
    std::string kept_path;
    std::uint64_t retries = 0;
    for (;;) {
      boost::urls::url url;
      if (kept_grant_url) {
        // The first grant serves only the first chunk fetched, and only if it was asked for it.
        const bool usable = i == candidates;
        if (usable) url = std::move(*kept_grant_url);
        kept_grant_url.reset();
        if (!usable) continue;
      } else {
        auto grant = co_await request_chunk_grant(session, request, sink);
        if (!grant) co_return std::unexpected(grant.error());
        grant->key.wipe();  // only the first grant's key is ever used
        url = std::move(grant->url);
      }
      if (std::string(url.encoded_path()) != kept_path || kept == expected) {
        kept = 0;
        kept_path = std::string(url.encoded_path());
      }

      runtime::HttpRequest get;
      get.url = std::string(url.buffer());
      get.accept_encoding = "identity";
      get.timeout = HOP_CHUNK_TIMEOUT;
      if (kept > 0) get.headers.emplace_back("Range", "bytes=" + std::to_string(kept) + "-");
      const bool ranged = kept > 0;
      std::optional<HopError> failure;
      auto response = co_await session.client().send(std::move(get));
      if (!response) {
        failure = HopError::ConnectionInterrupted;
      } else if (response->status() == 200) {
        kept = 0;
      } else if (response->status() == 206) {
        auto range = response->headers().get("content-range");
        if (!ranged || !range || !content_range_matches(*range, kept, expected)) {
          kept = 0;
          failure = HopError::StorageUnavailable;
        }
      } else if (response->status() == 416) {
        kept = 0;
        failure = HopError::StorageUnavailable;
      } else {
        failure = HopError::StorageUnavailable;
      }
      if (!failure) {
        auto read = co_await response->read(std::span(buffer).subspan(kept));
        kept += read.size;
        if (kept > expected) co_return std::unexpected(HopError::VerificationFailed);
        if (read.error || kept < expected) failure = HopError::ConnectionInterrupted;
      }
      response = std::unexpected(runtime::HttpError{});  // ends the transfer before any wait
      if (!failure) break;
      if (auto give_up = co_await hop_retry_wait(std::move(*failure), retries, sink, session.clock()))
        co_return std::unexpected(std::move(*give_up));
    }

    buffer.resize(expected);
    auto plaintext = decrypt_chunk(file_key, file_size, i, std::move(buffer));
    if (!plaintext) co_return std::unexpected(HopError::VerificationFailed);
    const auto computed = resume_tag(file_key, i, *plaintext);
    if (!computed) co_return std::unexpected(HopError::VerificationFailed);
    const Digest tag = *computed;
    if (auto written = co_await file_step([&]() -> std::expected<void, HopError> {
          if (auto w = write_all(partial->fd(), plaintext->data(), plaintext->size(), i * HOP_CHUNK_SIZE); !w)
            return w;
          start_writeback(partial->fd(), i * HOP_CHUNK_SIZE, plaintext->size());
          return write_all(tags->fd(), tag.data(), tag.size(), i * TAG_SIZE);
        });
        !written)
      co_return std::unexpected(written.error());
    if (i + 1 < chunk_count) sink(HopEvent{HopEvent::BytesDone{(i + 1) * HOP_CHUNK_SIZE}});
    buffer = std::move(*plaintext);
  }
  buffer = {};

  // 12. Finish.
  if (auto synced = co_await file_step([&]() -> std::expected<void, HopError> {
        if (::fsync(partial->fd()) != 0) return std::unexpected(HopError::local_io(errno_text(errno)));
        partial->close();
        tags->close();
        return {};
      });
      !synced)
    co_return std::unexpected(synced.error());
  if (auto finished = co_await file_step([&] { return finish_files(final_path, partial_path, tags_path, file_size); });
      !finished)
    co_return std::unexpected(finished.error());
  sink(HopEvent{HopEvent::BytesDone{file_size}});
  file_key.wipe();
  permit.reset();
  co_return std::expected<void, HopError>{};
}

}  // namespace kelvoran_hop
