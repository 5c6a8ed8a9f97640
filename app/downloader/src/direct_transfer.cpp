#include "app_downloader/direct_transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <span>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "app_downloader/body_writer.hpp"
#include "app_downloader/content_disposition.hpp"
#include "app_downloader/destination_file.hpp"
#include "app_downloader/download_events.hpp"
#include "app_downloader/download_paths.hpp"
#include "app_downloader/downloader_context.hpp"
#include "app_downloader/http_status.hpp"
#include "app_downloader/item_folder.hpp"
#include "app_downloader/job_locks.hpp"
#include "app_downloader/partial_claim.hpp"
#include "app_downloader/resume_range.hpp"
#include "app_downloader/retry_policy.hpp"
#include "app_downloader/transfer_errors.hpp"
#include "runtime/runtime.hpp"

namespace app_downloader {
namespace {

using Result = std::expected<void, std::string>;
using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

double percent_of(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0.0;
  return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

enum class AtFinalName { nothing, file };

// Only a regular file under the final name is a finished download; a folder, a link or
// anything else there is an error rather than a success with no file.
std::expected<AtFinalName, std::string> look_at_final_name(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return AtFinalName::nothing;
  if (S_ISREG(info.st_mode)) return AtFinalName::file;
  return std::unexpected(std::string(FINAL_NAME_TAKEN_ERROR));
}

// The final name promises a finished file, also after a power loss: the data goes to disk
// before the name does.
Result finish_file(const DownloadEnvironment& environment, int fd, int folder, const std::string& partial_name,
                   const std::string& final_name) {
  if (const auto synced = environment.sync_data(fd)) return std::unexpected(write_file_error(synced));
  if (const auto moved = environment.rename(folder, partial_name, final_name)) {
    return std::unexpected(rename_completed_error(moved));
  }
  return {};
}

// Joins the writer of a body that has ended: drops what is queued after an abort (`thrown`)
// or a refused piece, else writes the rest (a cut body keeps what came, and the next attempt
// resumes after it); a whole body then gets its final name through `finish`. Sync and rename
// may block on a slow disk, so they run on the blocking pool; what they throw comes back in
// `thrown`, as it would have on the task.
template <class Finish>
runtime::Task<Result> end_body(BodyWriter& writer, const std::optional<runtime::BodyDrained>& drained,
                               std::exception_ptr& thrown, const Finish& finish) {
  if (thrown || drained->sink_error) {
    co_await writer.stop();
    if (thrown) co_return Result{};
    co_return std::unexpected(write_file_error(drained->sink_error));
  }
  if (const auto written = co_await writer.finish()) co_return std::unexpected(write_file_error(written));
  if (drained->error) co_return std::unexpected(map_stream_error(drained->error->message));
  auto guarded = [&finish, &thrown]() -> Result {
    try {
      return finish();
    } catch (...) {
      thrown = std::current_exception();
      return {};
    }
  };
  auto finished = co_await runtime::run_blocking(guarded);
  if (!finished) co_return std::unexpected(write_file_error(std::make_error_code(std::errc::io_error)));
  co_return std::move(*finished);
}

// One attempt: from the first request to the finished file, or the error text that ends it.
runtime::Task<Result> transfer_attempt(DownloaderContext& context, const TauriDownloadItem& item,
                                       const std::string& download_folder,
                                       const DownloadEnvironment& environment) {
  auto client = runtime::HttpClient::create(environment.http);
  if (!client) co_return std::unexpected(send_request_error(std::nullopt, client.error().message));

  auto response = co_await send_download_request(*client, item.url, std::nullopt);
  if (!response) co_return std::unexpected(std::move(response.error()));
  if (auto status = check_http_status(response->status()); !status) co_return status;

  std::uint64_t size = item.filesize != 0 ? item.filesize : response->content_length().value_or(0);

  if (auto path_ok = check_item_path(item.path); !path_ok) co_return path_ok;
  auto download_root = open_download_folder(download_folder);
  if (!download_root) co_return std::unexpected(std::move(download_root.error()));
  auto item_folder = open_folder_below(*download_root, item.path);
  if (!item_folder) co_return std::unexpected(std::move(item_folder.error()));

  std::string name = item.filename;
  if (is_blank(name)) {
    auto from_answer = filename_from_content_disposition(response->headers().get("Content-Disposition"));
    if (!from_answer) co_return std::unexpected(std::move(from_answer.error()));
    name = std::move(*from_answer);
  }
  if (auto name_ok = check_file_name(name); !name_ok) co_return name_ok;
  const std::pair<std::string_view, std::string_view> split = split_file_name(name);
  auto folder = open_folder_below(*item_folder, split.first);
  if (!folder) co_return std::unexpected(std::move(folder.error()));

  const std::string final_name(split.second);
  const std::string partial_name = final_name + std::string(PARTIAL_SUFFIX);

  DownloadFileProgress record{.download_id = TauriDownloadId::job(item.download_id),
                              .job_file_id = item.job_file_id,
                              .filesize = size,
                              .percentage = 0.0,
                              .transferred = 0,
                              .transfer_rate = 0.0};

  // From here to the end of the attempt this is the partial file's only writer; another
  // download of the same name waits here and then finds the finished file or resumes.
  auto claim = co_await claim_partial_file(context.PARTIAL_QUEUES, *folder, partial_name, *environment.clock);
  if (!claim) co_return std::unexpected(std::move(claim.error()));
  DestinationFile& file = claim->file();

  const auto at_final = look_at_final_name(folder->get(), final_name);
  if (!at_final) co_return std::unexpected(at_final.error());
  if (*at_final == AtFinalName::file) {
    // An empty partial file made only for the claim would stay behind for nothing.
    if (claim->created()) ::unlinkat(folder->get(), partial_name.c_str(), 0);
    emit_file_finished(context, record);
    co_return Result{};
  }

  std::uint64_t offset = 0;
  struct stat partial_info {};
  if (::fstat(file.fd(), &partial_info) != 0) {
    co_return std::unexpected(open_destination_error(true, {errno, std::generic_category()}));
  }
  const auto partial_length = static_cast<std::uint64_t>(partial_info.st_size);
  if (partial_length != 0 && size != 0 && partial_length == size) {
    // An earlier run may have ended before this file's data reached the disk.
    std::error_code moved = environment.sync_data(file.fd());
    if (!moved) moved = environment.rename(folder->get(), partial_name, final_name);
    if (moved) co_return std::unexpected(map_rename_error(moved));
    emit_file_finished(context, record);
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
      response = std::move(resumed);
      size = response->content_length().value_or(size);
    } else {
      resumed = std::unexpected(std::string());  // let its connection go before the next request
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
  if (offset != 0) emit_file_progress(context, record);

  if (auto started = start_destination_file(file, offset != 0); !started) co_return started;

  runtime::Clock& clock = *environment.clock;
  const auto body_start = clock.now();
  auto last_event = body_start;
  // Pieces are copied into a small queue on the network thread and written on the blocking
  // pool, so that a slow disk holds up this body alone and never the other transfers of that
  // thread. Progress counts written bytes and goes out from the writer, outside every lock.
  BodyWriter writer(file.fd(), environment.write_data, [&](std::uint64_t written) {
    record.transferred = offset + written;
    const auto now = clock.now();
    const double seconds = duration<double>(now - body_start).count();
    record.transfer_rate = seconds > 0.0 ? static_cast<double>(written) / seconds / 1024.0 / 1024.0 : 0.0;
    record.percentage = percent_of(record.transferred, record.filesize);
    if (duration_cast<milliseconds>(now - last_event) >= PROGRESS_EMIT_INTERVAL) {
      emit_file_progress(context, record);
      last_event = now;
    }
  }, runtime::Runtime::global().blocking_pool());
  writer.on_room([&response] { response->resume_body(); });
  // With a known size the body must bring exactly the rest of the file: the final name
  // promises that file, so a longer body is refused before its excess is written and a
  // shorter one that ends cleanly is resumed like a cut one. Counted on the network thread.
  const std::uint64_t expected_body = size > offset ? size - offset : 0;
  std::uint64_t received = 0;
  bool overlong = false;
  const runtime::BodySink to_file = [&](std::span<const std::uint8_t> bytes) -> std::error_code {
    if (size != 0 && bytes.size() > expected_body - received) {
      overlong = true;
      return std::make_error_code(std::errc::file_too_large);
    }
    std::error_code taken = writer.take(bytes);
    if (!taken) received += bytes.size();
    return taken;
  };
  // Decided once the body has ended, before the file may get its final name.
  const auto body_incomplete = [&] { return size != 0 && !overlong && received != expected_body; };

  std::optional<runtime::BodyDrained> drained;
  std::exception_ptr thrown;
  try {
    drained = co_await response->drain_to(to_file);
  } catch (...) {
    thrown = std::current_exception();
  }
  // The writer job uses this frame's record, clock and response until it is joined, so every
  // way out joins it first, and an abort that comes meanwhile must not cut the join short. The
  // steps after the body ran to their end before the writer had waits, and still do.
  const bool abortable = co_await boost::asio::this_coro::throw_if_cancelled();
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  const auto finish = [&]() -> Result {
    if (body_incomplete()) return std::unexpected(map_stream_error(SHORT_BODY_CAUSE));
    return finish_file(environment, file.fd(), folder->get(), partial_name, final_name);
  };
  Result ended = co_await end_body(writer, drained, thrown, finish);
  if (overlong) ended = std::unexpected(std::string(OVERLONG_BODY_ERROR));
  co_await boost::asio::this_coro::throw_if_cancelled(abortable);
  // The claim and the file go once this frame unwinds: no write of this body follows.
  if (thrown) std::rethrow_exception(thrown);
  if (!ended) co_return ended;
  emit_file_finished(context, record);
  file.close();
  co_return Result{};
}

}  // namespace

runtime::Task<std::expected<runtime::HttpResponse, std::string>> send_download_request(
    const runtime::HttpClient& client, const std::string& url, std::optional<std::uint64_t> start_byte) {
  runtime::HttpRequest request;
  request.url = url;
  if (start_byte) request.headers.emplace_back("Range", "bytes=" + std::to_string(*start_byte) + "-");
  auto response = co_await client.send(std::move(request));
  if (!response) co_return std::unexpected(send_request_error(start_byte, response.error().message));
  co_return std::move(*response);
}

runtime::Task<Result> transfer_direct_file(DownloaderContext& context, TauriDownloadItem item,
                                           std::string download_folder,
                                           const DownloadEnvironment& environment) {
  runtime::Clock& clock = *environment.clock;
  const auto first_start = clock.now();
  std::uint64_t attempt = 1;
  for (;;) {
    Result result = co_await transfer_attempt(context, item, download_folder, environment);
    if (result || !is_retryable_error(result.error())) co_return result;
    const auto delay = retry_delay(attempt, clock.now() - first_start);
    if (!delay) co_return result;
    co_await clock.sleep(duration_cast<runtime::Clock::duration>(*delay));
    ++attempt;
  }
}

runtime::Task<Result> download_file(DownloaderContext& context, TauriDownloadItem item,
                                    std::string download_folder, const DownloadEnvironment& environment) {
  const JobLock lock = job_lock(context.JOB_LOCKS, TauriDownloadId::job(item.download_id));
  auto held = co_await lock->lock();
  co_return co_await transfer_direct_file(context, std::move(item), std::move(download_folder),
                                          environment);
}

}  // namespace app_downloader
