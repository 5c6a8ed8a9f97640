#include "app_downloader/partial_claim.hpp"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {
namespace {

// The queue of one partial file, created when missing.
std::shared_ptr<runtime::AsyncMutex> queue_for(PartialQueues& registry, const std::string& key) {
  std::lock_guard lock(registry.mutex);
  std::erase_if(registry.queues, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<runtime::AsyncMutex>& entry = registry.queues[key];
  auto queue = entry.lock();
  if (!queue) {
    queue = std::make_shared<runtime::AsyncMutex>();
    entry = queue;
  }
  return queue;
}

enum class Locked { yes, busy };

// flock on the open file. A file system without locks (some network shares) still has the
// claim within this process.
Locked lock_exclusively(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::yes;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Locked::busy : Locked::yes;
  }
}

// The name still leads to the locked file: the holder before may have given it its final name
// or removed it while this one waited for the lock.
bool still_named(int folder, const std::string& name, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace

runtime::Task<std::expected<PartialClaim, std::string>> claim_partial_file(PartialQueues& queues,
                                                                         const UniqueFd& folder,
                                                                         std::string name,
                                                                         runtime::Clock& clock) {
  struct stat where {};
  if (::fstat(folder.get(), &where) != 0) {
    co_return std::unexpected(open_destination_error(false, {errno, std::generic_category()}));
  }
  auto queue = queue_for(queues, std::to_string(where.st_dev) + ":" + std::to_string(where.st_ino) + "/" + name);
  runtime::AsyncMutexLock held = co_await queue->lock();
  for (;;) {
    auto opened = open_destination_file(folder.get(), name);
    if (!opened) co_return std::unexpected(std::move(opened.error()));
    const int fd = opened->file.fd();
    if (lock_exclusively(fd) == Locked::busy) {
      opened->file.close();
      co_await clock.sleep(PARTIAL_LOCK_POLL);
      continue;
    }
    if (!still_named(folder.get(), name, fd)) continue;
    co_return PartialClaim(std::move(queue), std::move(held), std::move(*opened));
  }
}

std::size_t partial_claims_waiting(PartialQueues& registry) {
  std::lock_guard lock(registry.mutex);
  std::size_t waiting = 0;
  for (const auto& [key, entry] : registry.queues) {
    if (const auto queue = entry.lock()) waiting += queue->waiting();
  }
  return waiting;
}

}  // namespace app_downloader
