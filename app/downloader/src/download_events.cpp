/*
 * Turns download records into JSON events for the host. Progress, finish and cancel events go out
 * twice, under a name specific to the download and under the shared name, while hop status goes
 * out once under the shared name. Cancel events are sent directly; the others are sent from a
 * callback given to unless_cancelled.
 */
#include "app_downloader/download_events.hpp"

#include <string>

#include "app_downloader/downloader_context.hpp"

namespace app_downloader {
namespace {

// Send failures are ignored: the next copy still goes out.
void send(DownloadHost& host, std::string_view name, const Json& payload) { host.emit(name, payload); }

// For job 7 the first event is the name followed by _7 and the second is the bare name, so a
// listener can follow one download or all of them.
void send_twice(DownloadHost& host, std::string_view name, const TauriDownloadId& id,
                const Json& payload) {
  std::string own_name(name);
  own_name += '_';
  own_name += id.download_key();
  send(host, own_name, payload);
  send(host, name, payload);
}

// The change runs inside the callback, just before serialising, so the payload shows it and a
// record whose callback is not run stays as it was. It alters the caller's record, not a copy.
template <class Record, class Change>
void emit_twice(DownloaderContext& context, std::string_view name, Record& record, Change change) {
  context.ACTIVE_DOWNLOADS.unless_cancelled(record.download_id, [&] {
    change(record);
    send_twice(context.host, name, record.download_id, to_json(record));
  });
}

}  // namespace

void emit_job_progress(DownloaderContext& context, DownloadJobProgress& progress) {
  emit_twice(context, DOWNLOAD_JOB_PROGRESS, progress, [](auto&) {});
}

void emit_job_finished(DownloaderContext& context, DownloadJobProgress& progress) {
  emit_twice(context, DOWNLOAD_JOB_FINISHED, progress, [](auto& p) { p.percentage = 100.0; });
}

void emit_file_progress(DownloaderContext& context, DownloadFileProgress& progress) {
  emit_twice(context, DOWNLOAD_JOB_FILE_PROGRESS, progress, [](auto&) {});
}

void emit_file_finished(DownloaderContext& context, DownloadFileProgress& progress) {
  emit_twice(context, DOWNLOAD_JOB_FILE_FINISHED, progress, [](auto& p) {
    p.percentage = 100.0;
    p.transferred = p.filesize;
  });
}

void emit_hop_status(DownloaderContext& context, HopStatus& status) {
  context.ACTIVE_DOWNLOADS.unless_cancelled(status.download_id,
                                            [&] { send(context.host, DOWNLOAD_HOP_STATUS, to_json(status)); });
}

void send_cancel_events(DownloadHost& host, const TauriDownloadId& id) {
  send_twice(host, DOWNLOAD_JOB_CANCELLED, id, to_json(id));
}

}  // namespace app_downloader
