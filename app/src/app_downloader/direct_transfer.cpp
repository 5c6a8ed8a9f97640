/*
 * Downloads one file over HTTP into a partial file and gives it its final name once its data is on
 * disk. download_file takes the job's lock and calls transfer_direct_file, which repeats
 * transfer_attempt while the error is retryable and the retry window is open. The attempts share
 * no state in memory: what an earlier one saved is found again through the partial file's length,
 * which decides between finishing, resuming and starting over.
 */
#include "app_downloader/direct_transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <utility>

#include "app_downloader/content_disposition.hpp"
#include "app_downloader/destination_file.hpp"
#include "app_downloader/download_events.hpp"
#include "app_downloader/download_paths.hpp"
#include "app_downloader/http_status.hpp"
#include "app_downloader/job_locks.hpp"
#include "app_downloader/resume_range.hpp"
#include "app_downloader/retry_policy.hpp"
#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {
namespace {

using Result = std::expected<void, std::string>;
using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Empty text counts as blank too, since nothing is found in it.
bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

// Any kind of entry counts, and a failed lookup counts as absent.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The length of whatever is at the path; 0 when nothing can be found there.
std::uint64_t length_at(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// An unknown size arrives as 0 and gives 0 percent instead of a division by zero.
double percent_of(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0.0;
  return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

// Forces a partial file that was complete before this attempt to disk, then renames it. An
// earlier run may have ended before its data reached the disk.
std::error_code sync_and_rename_complete(const std::string& partial, const std::string& final_path,
                                         const DownloadEnvironment& environment) {
  const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  const std::error_code synced = environment.sync_data(fd);
  ::close(fd);
  if (synced) return synced;
  return environment.rename(partial, final_path);
}

// One attempt: from the first request to the finished file, or the error text that ends it.
runtime::Task<Result> transfer_attempt(const desktop::AppHandle& app, const TauriDownloadItem& item,
                                       const std::string& download_folder,
                                       const DownloadEnvironment& environment) {
  // Each attempt has a client of its own, so a retry doesn't depend on connections of the failed
  // one.
  auto client = runtime::HttpClient::create(environment.http);
  if (!client) co_return std::unexpected(send_request_error(std::nullopt, client.error().message));

  // Asks for the whole file even if a partial one exists, because the answer may be needed for the
  // size and the name, and without those the partial file can't be found or judged.
  auto response = co_await send_download_request(*client, item.url, std::nullopt);
  if (!response) co_return std::unexpected(std::move(response.error()));
  if (auto status = check_http_status(response->status()); !status) co_return status;

  // The item's own size wins over Content-Length. If neither is known the size stays 0, which
  // rules out a resume below and keeps the percentage at 0.
  std::uint64_t size = item.filesize != 0 ? item.filesize : response->content_length().value_or(0);

  // Checked before the folder is created, so a refused path leaves nothing on disk.
  if (auto path_ok = check_item_path(item.path); !path_ok) co_return path_ok;
  const std::string folder = destination_folder(download_folder, item.path);
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) co_return std::unexpected(create_folder_error(created));

  std::string name = item.filename;
  if (is_blank(name)) {
    auto from_answer = filename_from_content_disposition(response->headers().get("Content-Disposition"));
    if (!from_answer) co_return std::unexpected(std::move(from_answer.error()));
    name = std::move(*from_answer);
  }
  // Applies to both sources of the name, the item and the server's header, before it becomes part
  // of a path.
  if (auto name_ok = check_file_name(name); !name_ok) co_return name_ok;

  const std::string final_path = folder + "/" + name;
  const std::string partial_path = final_path + std::string(PARTIAL_SUFFIX);

  DownloadFileProgress record{.download_id = TauriDownloadId::job(item.download_id),
                              .job_file_id = item.job_file_id,
                              .filesize = size,
                              .percentage = 0.0,
                              .transferred = 0,
                              .transfer_rate = 0.0};

  // A file that already has its final name is reported as finished without reading the body; its
  // size and content aren't compared.
  if (exists(final_path)) {
    emit_file_finished(app, record);
    co_return Result{};
  }

  std::uint64_t offset = 0;
  const std::uint64_t partial_length = length_at(partial_path);
  // With all 1000 of 1000 bytes saved, a resume would ask for a range starting at byte 1000, past
  // the end, so only the sync and the rename remain. A partial file longer than the size matches
  // neither branch and is overwritten from the start.
  if (partial_length != 0 && size != 0 && partial_length == size) {
    if (const auto moved = sync_and_rename_complete(partial_path, final_path, environment)) {
      co_return std::unexpected(map_rename_error(moved));
    }
    emit_file_finished(app, record);
    co_return Result{};
  }
  if (partial_length != 0 && size != 0 && partial_length < size) {
    auto resumed = co_await send_download_request(*client, item.url, partial_length);
    if (!resumed) co_return std::unexpected(std::move(resumed.error()));
    const int status = resumed->status();
    // A 206 for any other range than the rest of the file would put foreign bytes after the
    // partial file's end; such an answer starts the file over like a refusal does.
    const bool continues =
        status == 206 && matches_resume_range(resumed->headers().get("Content-Range"), partial_length, size);
    if (continues) {
      response = std::move(resumed);
      offset = partial_length;
    } else if (status != 206 && status >= 200 && status <= 299) {
      // A success other than 206, such as 200, means that the range was ignored and the whole file
      // is coming. The offset stays 0, so the partial file is truncated below.
      response = std::move(resumed);
      size = response->content_length().value_or(size);
    } else {
      resumed = std::unexpected(std::string());  // let its connection go before the next request
      // Neither a refusal nor a wrong range has a usable body, so the whole file is requested
      // again.
      auto again = co_await send_download_request(*client, item.url, std::nullopt);
      if (!again) co_return std::unexpected(std::move(again.error()));
      if (auto checked = check_http_status(again->status()); !checked) co_return checked;
      response = std::move(again);
      size = response->content_length().value_or(size);
    }
  }

  record.filesize = size;
  record.transferred = offset;
  record.percentage = percent_of(offset, size);
  if (offset != 0) emit_file_progress(app, record);

  // Appends exactly when a resume was accepted. Opening without that link would either lose the
  // saved bytes or put a whole body behind them.
  auto file = open_destination_file(partial_path, offset != 0);
  if (!file) co_return std::unexpected(std::move(file.error()));

  runtime::Clock& clock = *environment.clock;
  const auto body_start = clock.now();
  auto last_event = body_start;
  // Counts only this attempt's body, unlike record.transferred, which includes the resumed bytes.
  // Otherwise the rate would jump at the start of a resume.
  std::uint64_t body_bytes = 0;
  // Each piece goes to the file as it arrives, on the thread that received it: no copy of the
  // body in between, and the bytes are still in that thread's cache when they are written.
  const runtime::BodySink to_file = [&](std::span<const std::uint8_t> bytes) -> std::error_code {
    if (const auto written = file->write_all(bytes)) return written;
    record.transferred += bytes.size();
    body_bytes += bytes.size();
    const auto now = clock.now();
    const double seconds = duration<double>(now - body_start).count();
    // In MiB per second: 20,971,520 bytes in 2 s give 10.0. The first piece may arrive with no
    // measurable time passed, hence the 0.0.
    record.transfer_rate = seconds > 0.0 ? static_cast<double>(body_bytes) / seconds / 1024.0 / 1024.0 : 0.0;
    record.percentage = percent_of(record.transferred, record.filesize);
    // Limits progress events to one per interval, measured from the start of the body, so a short
    // download may send none from here.
    if (duration_cast<milliseconds>(now - last_event) >= PROGRESS_EMIT_INTERVAL) {
      emit_file_progress(app, record);
      last_event = now;
    }
    return {};
  };
  const runtime::BodyDrained drained = co_await response->drain_to(to_file);
  // The write error is looked at first because its text is final, while a stream error is retried
  // and can resume from what was written.
  if (drained.sink_error) co_return std::unexpected(write_file_error(drained.sink_error));
  if (drained.error) co_return std::unexpected(map_stream_error(drained.error->message));

  // The final name promises a finished file, also after a power loss: the data goes to disk
  // before the name does.
  if (const auto synced = environment.sync_data(file->fd())) co_return std::unexpected(write_file_error(synced));
  if (const auto moved = environment.rename(partial_path, final_path)) {
    co_return std::unexpected(rename_completed_error(moved));
  }
  // Sent after the rename, so whoever receives the event finds the file under its final name.
  emit_file_finished(app, record);
  file->close();
  co_return Result{};
}

}  // namespace

// Without a start byte this asks for the whole file; with 400 it sends "bytes=400-", from there to
// the end. Only a request that gets no answer is an error here, so callers have to check the
// status themselves.
runtime::Task<std::expected<runtime::HttpResponse, std::string>> send_download_request(
    const runtime::HttpClient& client, const std::string& url, std::optional<std::uint64_t> start_byte) {
  runtime::HttpRequest request;
  request.url = url;
  if (start_byte) request.headers.emplace_back("Range", "bytes=" + std::to_string(*start_byte) + "-");
  auto response = co_await client.send(std::move(request));
  if (!response) co_return std::unexpected(send_request_error(start_byte, response.error().message));
  co_return std::move(*response);
}

// The application handle, item and folder are taken by value and live as long as the task. The
// environment is only referenced and has to outlive it, waits included.
runtime::Task<Result> transfer_direct_file(desktop::AppHandle app, TauriDownloadItem item,
                                           std::string download_folder,
                                           const DownloadEnvironment& environment) {
  runtime::Clock& clock = *environment.clock;
  // Taken once and never reset, so the retry window covers all attempts and waits together, even
  // when some of them made progress.
  const auto first_start = clock.now();
  std::uint64_t attempt = 1;
  for (;;) {
    Result result = co_await transfer_attempt(app, item, download_folder, environment);
    if (result || !is_retryable_error(result.error())) co_return result;
    const auto delay = retry_delay(attempt, clock.now() - first_start);
    // Once the window is over, the last attempt's error is the result.
    if (!delay) co_return result;
    co_await clock.sleep(duration_cast<runtime::Clock::duration>(*delay));
    ++attempt;
  }
}

runtime::Task<Result> download_file(desktop::AppHandle app, TauriDownloadItem item,
                                    std::string download_folder, const DownloadEnvironment& environment) {
  const JobLock lock = job_lock(TauriDownloadId::job(item.download_id));
  // Held until the transfer has ended, retry waits included, so another download of the same job
  // id waits that long. It is declared after the lock and is therefore released before the lock's
  // handle goes.
  auto held = co_await lock->lock();
  co_return co_await transfer_direct_file(std::move(app), std::move(item), std::move(download_folder),
                                          environment);
}

}  // namespace app_downloader
