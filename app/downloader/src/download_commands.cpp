/*
 * Runs a batch download and a single-item download as coroutines. Each checks its input, opens
 * background work on the host, takes a read hold on UPDATE_LOCK, registers the download for a
 * guard and an abort registration, and awaits the transfer through runtime::abortable. The guard
 * and the outcome then go to finish_with together. Both coroutines keep a reference to the context
 * across suspension, so it must outlive the returned task.
 */
#include "app_downloader/download_commands.hpp"

#include <memory>
#include <utility>

#include "app_downloader/active_downloads.hpp"
#include "app_downloader/direct_transfer.hpp"
#include "app_downloader/download_paths.hpp"
#include "app_downloader/download_selection.hpp"
#include "app_downloader/downloader_context.hpp"
#include "app_downloader/hop_item.hpp"
#include "app_downloader/job_driver.hpp"
#include "runtime/abort.hpp"

namespace app_downloader {
namespace {

using Result = std::expected<void, std::string>;

// Folds two layers of failure into one: an abort becomes DOWNLOAD_CANCELLED, otherwise the
// transfer's own result passes through, error included.
Result cancelled_unless_done(std::expected<Result, runtime::Aborted> worked) {
  if (!worked) return std::unexpected(std::string(DOWNLOAD_CANCELLED));
  return std::move(*worked);
}

// Cancellation stays silent. It is recognised by comparing error text, so a cancelled result must
// carry exactly DOWNLOAD_CANCELLED.
void notify_end(DownloadHost& host, const Result& result) {
  if (result) {
    host.notify_unless_focused("Download complete", "Your files are ready.");
  } else if (result.error() != DOWNLOAD_CANCELLED) {
    host.notify_unless_focused("Download interrupted", "Open the app to check your downloads.");
  }
}

}  // namespace

runtime::Task<Result> download_videos(DownloaderContext& context, TauriDownloadId download_id,
                                      std::vector<TauriDownloadItem> items, std::int64_t total_files_size,
                                      std::string download_path, std::optional<std::string> hop_session,
                                      std::string api_base) {
  const DownloadEnvironment& environment = context.environment;
  std::shared_ptr<const kelvoran_hop::HopSession> session;
  if (hop_session) {
    auto built = build_hop_session(api_base, std::move(*hop_session), environment);
    if (!built) co_return std::unexpected(std::move(built.error()));
    session = std::move(*built);
  }
  // The session is built first because the selection is judged with or without one. Errors up to
  // the folder check return before anything is registered or notified.
  if (!is_valid_selection(download_id, items, session != nullptr)) {
    co_return std::unexpected(std::string(INVALID_SELECTION_ERROR));
  }
  if (auto folder_ok = check_download_folder(download_path); !folder_ok) co_return folder_ok;

  const std::unique_ptr<BackgroundWork> background = context.host.begin_background_work();
  Result result;
  // The hold lasts to the end of this branch, so it is released after finish_with has taken the
  // guard and before the notification.
  if (auto reading = context.UPDATE_LOCK.try_read()) {
    auto [guard, abort_registration] = register_download(context, download_id);
    auto worked = co_await runtime::abortable(
        std::move(abort_registration),
        download_job(context, download_id, std::move(items), static_cast<std::uint64_t>(total_files_size),
                     std::move(download_path), session, environment));
    result = finish_with(std::move(guard), cancelled_unless_done(std::move(worked)));
  } else {
    // This refusal also goes through notify_end, so the host is asked to show the interrupted
    // message.
    result = std::unexpected(std::string(UPDATE_IN_PROGRESS_ERROR));
  }
  notify_end(context.host, result);
  co_return result;
}

runtime::Task<Result> download_video(DownloaderContext& context, TauriDownloadItem item, std::string download_path) {
  if (auto folder_ok = check_download_folder(download_path); !folder_ok) co_return folder_ok;
  const std::unique_ptr<BackgroundWork> background = context.host.begin_background_work();
  auto reading = context.UPDATE_LOCK.try_read();
  if (!reading) co_return std::unexpected(std::string(UPDATE_IN_PROGRESS_ERROR));

  // The job id is read from the item here, before the item is moved into download_file.
  auto [guard, abort_registration] = register_download(context, TauriDownloadId::job(item.download_id));
  auto worked = co_await runtime::abortable(
      std::move(abort_registration), download_file(context, std::move(item), std::move(download_path),
                                                   context.environment));
  Result result = finish_with(std::move(guard), cancelled_unless_done(std::move(worked)));
  reading.reset();
  co_return result;
}

}  // namespace app_downloader
