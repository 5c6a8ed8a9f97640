/*
 * Turns progress records into desktop events. Job and file events pass through emit_twice, which
 * applies a last change to the caller's record and sends it under two names; HOP status goes out
 * once. These run inside active_downloads().unless_cancelled, while the cancel events are sent
 * directly.
 */
#include "app_downloader/download_events.hpp"

#include <string>

#include "app_downloader/active_downloads.hpp"

namespace app_downloader {
namespace {

// Send failures are ignored: the next copy still goes out.
void send(const desktop::AppHandle& app, std::string_view name, const Json& payload) {
  (void)app.emit(name, desktop::Json(payload));
}

void send_twice(const desktop::AppHandle& app, std::string_view name, const TauriDownloadId& id,
                const Json& payload) {
  // A name X and a download key K give the event X_K, sent first, and then plain X with the same
  // payload.
  std::string own_name(name);
  own_name += '_';
  own_name += id.download_key();
  send(app, own_name, payload);
  send(app, name, payload);
}

template <class Record, class Change>
void emit_twice(const desktop::AppHandle& app, std::string_view name, Record& record, Change change) {
  // Change and sends share one callback, so the record stays as it was when the callback is not
  // run.
  active_downloads().unless_cancelled(record.download_id, [&] {
    change(record);
    send_twice(app, name, record.download_id, to_json(record));
  });
}

}  // namespace

void emit_job_progress(const desktop::AppHandle& app, DownloadJobProgress& progress) {
  emit_twice(app, DOWNLOAD_JOB_PROGRESS, progress, [](auto&) {});
}

void emit_job_finished(const desktop::AppHandle& app, DownloadJobProgress& progress) {
  emit_twice(app, DOWNLOAD_JOB_FINISHED, progress, [](auto& p) { p.percentage = 100.0; });
}

void emit_file_progress(const desktop::AppHandle& app, DownloadFileProgress& progress) {
  emit_twice(app, DOWNLOAD_JOB_FILE_PROGRESS, progress, [](auto&) {});
}

void emit_file_finished(const desktop::AppHandle& app, DownloadFileProgress& progress) {
  // Sets transferred to filesize as well, so the last event agrees with its 100 percent whatever
  // the last progress report said.
  emit_twice(app, DOWNLOAD_JOB_FILE_FINISHED, progress, [](auto& p) {
    p.percentage = 100.0;
    p.transferred = p.filesize;
  });
}

void emit_hop_status(const desktop::AppHandle& app, HopStatus& status) {
  active_downloads().unless_cancelled(status.download_id,
                                      [&] { send(app, DOWNLOAD_HOP_STATUS, to_json(status)); });
}

// Not wrapped in unless_cancelled, since this event is about a download that has been cancelled.
void send_cancel_events(const desktop::AppHandle& app, const TauriDownloadId& id) {
  send_twice(app, DOWNLOAD_JOB_CANCELLED, id, to_json(id));
}

}  // namespace app_downloader
