// ACTIVE_DOWNLOADS: the registry of running download command invocations, keyed
// by download id. Each invocation registers before its work starts and finishes its
// registration when it ends (DownloadGuard); cancel_download flags the entry, aborts every
// registered invocation, waits until each has ended and then announces the cancellation. The
// download events consult the same registry under the same lock, so nothing of a download goes
// out once it is flagged.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "app_downloader/download_records.hpp"
#include "runtime/abort.hpp"
#include "runtime/task.hpp"
#include "runtime/watch.hpp"

namespace app_downloader {

struct DownloaderContext;

inline constexpr std::string_view DOWNLOAD_CANCELLED = "Download cancelled";

using FinishSender = runtime::WatchSender;
using FinishReceiver = runtime::WatchReceiver;

struct DownloadRegistration {
  runtime::AbortHandle abort_handle;
  FinishReceiver finished_receiver;
};

struct DownloadEntry {
  std::unordered_map<std::uint64_t, DownloadRegistration> registrations;
  std::uint64_t created_by = 0;
  bool cancelled = false;
};

class ActiveDownloads {
 public:
  // Runs `send` under the registry lock unless the download is flagged cancelled; an id
  // without an entry is not silenced. True when `send` ran.
  template <class F>
  bool unless_cancelled(const TauriDownloadId& id, F&& send) {
    std::lock_guard lock(mutex_);
    if (const auto it = entries_.find(id); it != entries_.end() && it->second.cancelled) return false;
    std::forward<F>(send)();
    return true;
  }

  // The entry's cancelled flag, or nothing when the id has no entry.
  std::optional<bool> cancelled(const TauriDownloadId& id);
  // How many invocations are registered under the id.
  std::size_t registrations(const TauriDownloadId& id);

 private:
  friend class DownloadGuard;
  friend struct RegisteredDownload register_download(DownloaderContext& context, const TauriDownloadId& id);
  friend runtime::Task<bool> cancel_download(DownloaderContext& context, TauriDownloadId id);

  std::mutex mutex_;
  std::unordered_map<TauriDownloadId, DownloadEntry> entries_;
};

// One invocation's registration. Finishing removes it (and an unflagged entry left empty) and
// sets the finish signal, both under the registry lock; a guard that is destroyed unfinished
// finishes then, so a waiting cancel never waits for a vanished invocation.
class DownloadGuard {
 public:
  DownloadGuard(ActiveDownloads& registry, TauriDownloadId id, FinishSender finished_sender,
                std::uint64_t registration);
  DownloadGuard(DownloadGuard&& other) noexcept;
  DownloadGuard& operator=(DownloadGuard&&) = delete;
  DownloadGuard(const DownloadGuard&) = delete;
  DownloadGuard& operator=(const DownloadGuard&) = delete;
  ~DownloadGuard();

  // True when the entry was flagged cancelled at that moment; a second call does nothing.
  bool finish();

  std::uint64_t registration() const { return registration_; }
  const TauriDownloadId& id() const { return id_; }

 private:
  ActiveDownloads* registry_;
  TauriDownloadId id_;
  FinishSender finished_sender_;
  std::uint64_t registration_;
  bool done_ = false;
};

// Finishes the guard; a download flagged cancelled answers DOWNLOAD_CANCELLED whatever it did.
std::expected<void, std::string> finish_with(DownloadGuard guard, std::expected<void, std::string> result);

struct RegisteredDownload {
  DownloadGuard guard;
  runtime::AbortRegistration abort_registration;
};

// Registers an invocation under `id` in the context's ACTIVE_DOWNLOADS, numbered from its
// NEXT_REGISTRATION_ID; under a flagged entry the new invocation is aborted at once.
RegisteredDownload register_download(DownloaderContext& context, const TauriDownloadId& id);

// Completes when the signal reads true or its sending end is gone.
runtime::Task<void> wait_for_download_state(FinishReceiver receiver);

// Flags the download, aborts and awaits every registered invocation, then sends the two cancel
// events (per-download name first) under the registry lock. True when an entry existed.
runtime::Task<bool> cancel_download(DownloaderContext& context, TauriDownloadId id);

}  // namespace app_downloader
