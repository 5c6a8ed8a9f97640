#include "app_downloader/hop_item.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "app_downloader/download_events.hpp"
#include "app_downloader/download_selection.hpp"
#include "app_downloader/downloader_context.hpp"
#include "kelvoran_hop/hop_session.hpp"
#include "kelvoran_hop/hop_transfer.hpp"

namespace app_downloader {
namespace {

void emit_state(DownloaderContext& context, const HopFileProgress& file, DownloadState state) {
  HopStatus status{.download_id = file.record.download_id,
                   .job_file_id = file.record.job_file_id,
                   .state = std::move(state)};
  emit_hop_status(context, status);
}

}  // namespace

std::expected<std::shared_ptr<const kelvoran_hop::HopSession>, std::string> build_hop_session(
    std::string_view api_base, std::string token, const DownloadEnvironment& environment) {
  kelvoran_hop::HopSessionOptions options{.clock = environment.clock,
                                          .extra_ca_file = environment.http.extra_ca_file};
  auto session = kelvoran_hop::HopSession::create(api_base, std::move(token), std::move(options));
  if (!session) return std::unexpected(std::string(session.error().message()));
  return std::make_shared<const kelvoran_hop::HopSession>(std::move(*session));
}

void hop_progress_sink(DownloaderContext& context, HopFileProgress& file, runtime::Clock& clock,
                       const kelvoran_hop::HopEvent& event) {
  using kelvoran_hop::HopEvent;
  std::visit(
      [&](const auto& report) {
        using Report = std::decay_t<decltype(report)>;
        if constexpr (std::is_same_v<Report, HopEvent::Waiting>) {
          emit_state(context, file, DownloadStateWaiting{});
        } else if constexpr (std::is_same_v<Report, HopEvent::Started>) {
          emit_state(context, file, DownloadStateStarted{});
        } else if constexpr (std::is_same_v<Report, HopEvent::Retry>) {
          emit_state(context, file,
                     DownloadStateRetry{report.attempt, report.limit, report.delay_secs, report.reason});
        } else {
          file.bytes_done(report.bytes, clock.now());
          emit_file_progress(context, file.record);
        }
      },
      event.value);
}

runtime::Task<std::expected<void, std::string>> download_hop_item(const FileJob& job,
                                                                  const DownloadEnvironment& environment) {
  const TauriDownloadItem& item = job.item;
  if (!is_hop_url(item.url)) co_return std::unexpected(std::string(INVALID_SELECTION_ERROR));

  HopFileProgress file = HopFileProgress::start(job.download_id, item);
  runtime::Clock& clock = *environment.clock;
  kelvoran_hop::HopSink sink = [&job, &file, &clock](const kelvoran_hop::HopEvent& event) {
    hop_progress_sink(*job.context, file, clock, event);
  };
  kelvoran_hop::ChunkRequest request{.job_id = item.download_id,
                                     .file_id = item.job_file_id,
                                     .version = item.url.substr(4),
                                     .index = 0};
  auto transferred = co_await kelvoran_hop::hop_transfer_file(job.context->HOP_PERMITS, *job.hop_session,
                                                              std::move(request), item.filesize, job.download_folder,
                                                              item.path, item.filename, std::move(sink));
  if (transferred) {
    emit_file_finished(*job.context, file.record);
    co_return std::expected<void, std::string>{};
  }
  std::string text(transferred.error().message());
  emit_state(*job.context, file, DownloadStateFailed{text});
  co_return std::unexpected(std::move(text));
}

}  // namespace app_downloader
