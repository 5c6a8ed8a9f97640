// One writer per partial file. A download holds the claim on its ".download" file for a whole
// attempt: in this process through a queue per partial file (keyed by the folder's device and
// inode and the file's name), and against a second program instance through flock(2) on the
// open file. Two downloads of one name in one folder thus run one after the other, the second
// finding the finished file or resuming what the first left.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app_downloader/destination_file.hpp"
#include "app_downloader/unique_fd.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/clock.hpp"
#include "runtime/task.hpp"

namespace app_downloader {

// How often a partial file locked by another program is tried again.
inline constexpr std::chrono::milliseconds PARTIAL_LOCK_POLL{100};

class PartialClaim {
 public:
  PartialClaim(std::shared_ptr<runtime::AsyncMutex> queue, runtime::AsyncMutexLock held, OpenedDestination opened)
      : queue_(std::move(queue)), held_(std::move(held)), opened_(std::move(opened)) {}

  DestinationFile& file() noexcept { return opened_.file; }
  // No file had the partial file's name before this claim.
  bool created() const noexcept { return opened_.created; }

 private:
  std::shared_ptr<runtime::AsyncMutex> queue_;
  runtime::AsyncMutexLock held_;  // released before the queue it belongs to
  OpenedDestination opened_;      // closed first, which ends the flock
};

// PARTIAL_QUEUES: the queue of each partial file; an entry lives while someone holds or waits
// for it.
struct PartialQueues {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<runtime::AsyncMutex>> queues;
};

// Waits for the partial file `name` in the folder (abortable, also while another program
// holds it), opens it (created when missing) and locks it. Errors are those of
// open_destination_file.
runtime::Task<std::expected<PartialClaim, std::string>> claim_partial_file(PartialQueues& queues,
                                                                         const UniqueFd& folder,
                                                                         std::string name,
                                                                         runtime::Clock& clock);

// How many downloads wait for a partial file that another one of the same queues holds.
std::size_t partial_claims_waiting(PartialQueues& queues);

}  // namespace app_downloader
