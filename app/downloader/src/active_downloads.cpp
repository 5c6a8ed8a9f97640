/*
 * Tracks running downloads by id so that they can be cancelled and waited for. Registering adds an
 * abort handle and a finish receiver to the id's entry, and the returned guard takes them out when
 * the work ends. Cancelling marks the entry, aborts its registrations, waits for their guards and
 * only then removes the entry. The registry's mutex covers each of these steps but is never held
 * across a wait, since a finishing guard needs it.
 */
#include "app_downloader/active_downloads.hpp"

#include <vector>

#include "app_downloader/download_events.hpp"
#include "app_downloader/downloader_context.hpp"

namespace app_downloader {

std::optional<bool> ActiveDownloads::cancelled(const TauriDownloadId& id) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second.cancelled;
}

// Zero can also mean a cancelled entry whose downloads have ended but which cancel_download has
// not yet removed.
std::size_t ActiveDownloads::registrations(const TauriDownloadId& id) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  return it == entries_.end() ? 0 : it->second.registrations.size();
}

DownloadGuard::DownloadGuard(ActiveDownloads& registry, TauriDownloadId id, FinishSender finished_sender,
                             std::uint64_t registration)
    : registry_(&registry),
      id_(std::move(id)), finished_sender_(std::move(finished_sender)), registration_(registration) {}

DownloadGuard::DownloadGuard(DownloadGuard&& other) noexcept
    : registry_(other.registry_),
      id_(other.id_),
      finished_sender_(std::move(other.finished_sender_)),
      registration_(other.registration_),
      done_(std::exchange(other.done_, true)) {}

DownloadGuard::~DownloadGuard() { finish(); }

// Tells whether the id was cancelled by the time this registration ended; only the first call can
// return true.
bool DownloadGuard::finish() {
  if (done_) return false;
  ActiveDownloads& registry = *registry_;
  std::lock_guard lock(registry.mutex_);
  bool cancelled = false;
  if (const auto it = registry.entries_.find(id_); it != registry.entries_.end()) {
    DownloadEntry& entry = it->second;
    cancelled = entry.cancelled;
    entry.registrations.erase(registration_);
    // With registrations 7 and 8, the end of 7 keeps the entry and the end of 8 erases it. A
    // cancelled entry stays even when empty, because cancel_download still has to find it.
    if (entry.registrations.empty() && !entry.cancelled) registry.entries_.erase(it);
  }
  done_ = true;
  finished_sender_.set(true);
  return cancelled;
}

std::expected<void, std::string> finish_with(DownloadGuard guard, std::expected<void, std::string> result) {
  // A cancellation wins over the result, even over a success.
  if (guard.finish()) return std::unexpected(std::string(DOWNLOAD_CANCELLED));
  return result;
}

RegisteredDownload register_download(DownloaderContext& context, const TauriDownloadId& id) {
  const std::uint64_t number = context.NEXT_REGISTRATION_ID.fetch_add(1);
  auto [abort_handle, abort_registration] = runtime::make_abort_pair();
  FinishSender sender;

  ActiveDownloads& registry = context.ACTIVE_DOWNLOADS;
  {
    std::lock_guard lock(registry.mutex_);
    auto [it, created] = registry.entries_.try_emplace(id);
    DownloadEntry& entry = it->second;
    if (created) entry.created_by = number;
    // An id still being cancelled takes the new registration but aborts it at once.
    if (entry.cancelled) abort_handle.abort();
    entry.registrations.emplace(number, DownloadRegistration{abort_handle, sender.subscribe()});
  }
  return RegisteredDownload{DownloadGuard(registry, id, std::move(sender), number), std::move(abort_registration)};
}

runtime::Task<void> wait_for_download_state(FinishReceiver receiver) {
  co_await receiver.wait_until_true();
}

runtime::Task<bool> cancel_download(DownloaderContext& context, TauriDownloadId id) {
  ActiveDownloads& registry = context.ACTIVE_DOWNLOADS;
  std::vector<FinishReceiver> receivers;
  std::uint64_t created_by = 0;
  {
    std::lock_guard lock(registry.mutex_);
    const auto it = registry.entries_.find(id);
    if (it == registry.entries_.end()) co_return false;
    DownloadEntry& entry = it->second;
    entry.cancelled = true;
    for (auto& [number, registration] : entry.registrations) {
      registration.abort_handle.abort();
      receivers.push_back(registration.finished_receiver);
    }
    created_by = entry.created_by;
  }

  for (auto& receiver : receivers) co_await wait_for_download_state(std::move(receiver));

  {
    std::lock_guard lock(registry.mutex_);
    const auto it = registry.entries_.find(id);
    // Of two overlapping cancels, one removes the entry and sends the events. The other finds no
    // entry, or a newer one with another created_by, and leaves it alone.
    if (it != registry.entries_.end() && it->second.created_by == created_by) {
      registry.entries_.erase(it);
      send_cancel_events(context.host, id);
    }
  }
  co_return true;
}

}  // namespace app_downloader
