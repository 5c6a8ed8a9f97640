#include "app_downloader/job_driver.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>

#include "app_downloader/direct_transfer.hpp"
#include "app_downloader/download_events.hpp"
#include "app_downloader/downloader_context.hpp"
#include "app_downloader/hop_item.hpp"
#include "app_downloader/job_locks.hpp"

namespace app_downloader {
namespace {

using Result = std::expected<void, std::string>;

// What the item slots share; they all run on the job's strand, one step at a time.
struct JobRun {
  DownloaderContext* context;
  TauriDownloadId download_id;
  std::vector<TauriDownloadItem> items;
  std::string download_folder;
  std::shared_ptr<const kelvoran_hop::HopSession> hop_session;
  std::shared_ptr<SharedJobProgress> progress;
  const DownloadEnvironment* environment;
  std::size_t next = 0;
  std::vector<std::string> failures;  // in the order the items ended
};

FileJob next_file_job(JobRun& run) {
  const std::size_t index = run.next++;
  return FileJob{.item = run.items[index],
                 .index = index,
                 .download_id = run.download_id,
                 .download_folder = run.download_folder,
                 .context = run.context,
                 .hop_session = run.hop_session,
                 .progress = run.progress};
}

// One of the three slots: starts the next item whenever its previous one has ended. An item
// whose work throws (a broken invariant, memory refused) fails like any other, so the job still
// ends with an answer; only an abort of the job ends the slot by its exception.
runtime::Task<void> run_slot(JobRun& run) {
  const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
  while (run.next < run.items.size()) {
    Result result;
    try {
      result = co_await download_job_item(next_file_job(run), *run.environment);
    } catch (...) {
      if (cancellation.cancelled() != boost::asio::cancellation_type::none) throw;
      result = std::unexpected(std::string(ITEM_BROKE_ERROR));
    }
    if (!result) run.failures.push_back(std::move(result.error()));
  }
}

std::string join_lines(const std::vector<std::string>& texts) {
  std::string joined;
  for (const auto& text : texts) {
    if (!joined.empty()) joined += '\n';
    joined += text;
  }
  return joined;
}

}  // namespace

runtime::Task<Result> download_job(DownloaderContext& context, TauriDownloadId download_id,
                                   std::vector<TauriDownloadItem> items, std::uint64_t total_files_size,
                                   std::string download_folder,
                                   std::shared_ptr<const kelvoran_hop::HopSession> hop_session,
                                   const DownloadEnvironment& environment) {
  const JobLock lock = job_lock(context.JOB_LOCKS, download_id);
  auto held = co_await lock->lock();

  auto progress = std::make_shared<SharedJobProgress>();
  progress->record = DownloadJobProgress{.download_id = download_id,
                                         .total_files_count = items.size(),
                                         .downloaded_files_count = 0,
                                         .percentage = 0.0,
                                         .total_files_size = total_files_size};
  {
    std::shared_lock reading(progress->lock);
    DownloadJobProgress first = progress->record;
    emit_job_progress(context, first);
  }

  JobRun run{.context = &context,
             .download_id = download_id,
             .items = std::move(items),
             .download_folder = std::move(download_folder),
             .hop_session = std::move(hop_session),
             .progress = progress,
             .environment = &environment,
             .next = 0,
             .failures = {}};

  const auto executor = co_await boost::asio::this_coro::executor;
  using Slot = decltype(boost::asio::co_spawn(executor, run_slot(run), boost::asio::deferred));
  std::vector<Slot> slots;
  for (std::size_t i = 0; i < std::min(FILES_IN_FLIGHT, run.items.size()); ++i) {
    slots.push_back(boost::asio::co_spawn(executor, run_slot(run), boost::asio::deferred));
  }
  if (!slots.empty()) {
    // An abort of the job reaches every slot through the group.
    auto [order, errors] = co_await boost::asio::experimental::make_parallel_group(std::move(slots))
                               .async_wait(boost::asio::experimental::wait_for_all(),
                                           boost::asio::use_awaitable);
    for (const auto& error : errors) {
      if (error) std::rethrow_exception(error);
    }
  }

  if (!run.failures.empty()) co_return std::unexpected(join_lines(run.failures));
  {
    std::unique_lock writing(progress->lock);
    emit_job_finished(context, progress->record);
  }
  co_return Result{};
}

runtime::Task<Result> download_job_item(FileJob job, const DownloadEnvironment& environment) {
  // Two plain statements: g++ 12 mishandles co_await inside a conditional expression.
  Result result;
  if (job.hop_session) {
    result = co_await download_hop_item(job, environment);
  } else {
    result = co_await transfer_direct_file(*job.context, job.item, job.download_folder, environment);
  }
  if (!result) co_return result;

  std::unique_lock writing(job.progress->lock);
  DownloadJobProgress& record = job.progress->record;
  record.downloaded_files_count += 1;
  record.percentage = 100.0 / (static_cast<double>(record.total_files_count) /
                               static_cast<double>(record.downloaded_files_count));
  emit_job_progress(*job.context, record);
  co_return Result{};
}

}  // namespace app_downloader
