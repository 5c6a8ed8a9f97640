// ctest-labels: tsan
#include "app_downloader/active_downloads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include <boost/asio/use_future.hpp>

#include "app_downloader/download_events.hpp"
#include "download_test_support.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "runtime/watch.hpp"

namespace app_downloader {
namespace {

using Result = std::expected<void, std::string>;
using namespace std::chrono_literals;
using testing::get;
using testing::TestDownloader;
using testing::wait_until;

runtime::Task<Result> wait_forever() {
  co_await runtime::steady_clock().sleep(24h);
  co_return Result{};
}

runtime::Task<Result> succeed() { co_return Result{}; }

// One invocation as the download commands run it: registered, the work under its abort
// registration, then finished. With a gate, the invocation waits for it before finishing, so
// that a cancel has something to wait for.
runtime::Task<Result> invocation(DownloaderContext& context, TauriDownloadId id, runtime::Task<Result> work,
                                 std::optional<runtime::WatchReceiver> gate = std::nullopt) {
  auto [guard, registration] = register_download(context, id);
  auto worked = co_await runtime::abortable(std::move(registration), std::move(work));
  Result own = worked ? std::move(*worked) : std::unexpected(std::string(DOWNLOAD_CANCELLED));
  if (gate) co_await gate->wait_until_true();
  co_return finish_with(std::move(guard), std::move(own));
}

std::future<Result> start(TestDownloader& app, TauriDownloadId id, runtime::Task<Result> work,
                          std::optional<runtime::WatchReceiver> gate = std::nullopt) {
  return runtime::spawn(invocation(app.context(), id, std::move(work), std::move(gate)),
                        boost::asio::use_future);
}

std::future<bool> start_cancel(TestDownloader& app, TauriDownloadId id) {
  return runtime::spawn(cancel_download(app.context(), id), boost::asio::use_future);
}

void wait_registered(TestDownloader& app, const TauriDownloadId& id) {
  wait_until([&] { return app.context().ACTIVE_DOWNLOADS.cancelled(id).has_value(); }, "the registration");
}

void wait_flagged(TestDownloader& app, const TauriDownloadId& id) {
  wait_until([&] { return app.context().ACTIVE_DOWNLOADS.cancelled(id) == true; }, "the cancel flag");
}

std::vector<std::string> cancel_names(const std::string& key) {
  return {"DOWNLOAD_JOB_CANCELLED_" + key, "DOWNLOAD_JOB_CANCELLED"};
}

TEST(CancelDownload, AnswersFalseAndSendsNothingWhenNothingRuns) {
  TestDownloader app;
  auto cancel = start_cancel(app, TauriDownloadId::job(101));
  EXPECT_FALSE(get(cancel));
  EXPECT_TRUE(app.events().empty());
}

TEST(CancelDownload, AbortsEveryInvocationUnderTheIdAndAnnouncesOnce) {
  TestDownloader app;
  const auto id = TauriDownloadId::file(102, 3);
  auto first = start(app, id, wait_forever());
  auto second = start(app, id, wait_forever());
  wait_until([&] { return app.context().ACTIVE_DOWNLOADS.registrations(id) == 2; }, "both registrations");

  auto cancel = start_cancel(app, id);
  EXPECT_EQ(get(first), std::unexpected(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_EQ(get(second), std::unexpected(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_TRUE(get(cancel));

  const auto events = app.events();
  ASSERT_EQ(app.event_names(), cancel_names("file-102-3"));
  for (const auto& event : events) EXPECT_EQ(event.payload, Json::parse(R"({"job_id":102,"file_id":3})"));
  EXPECT_EQ(app.context().ACTIVE_DOWNLOADS.cancelled(id), std::nullopt);
}

TEST(CancelDownload, AbortsAnInvocationRegisteredWhileItWaits) {
  TestDownloader app;
  const auto id = TauriDownloadId::job(103);
  runtime::WatchSender gate;
  auto running = start(app, id, wait_forever(), gate.subscribe());
  wait_registered(app, id);
  auto cancel = start_cancel(app, id);
  wait_flagged(app, id);

  auto late = start(app, id, succeed());
  EXPECT_EQ(get(late), std::unexpected(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_EQ(cancel.wait_for(0s), std::future_status::timeout);  // still waiting for `running`

  gate.set(true);
  EXPECT_EQ(get(running), std::unexpected(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_TRUE(get(cancel));
  EXPECT_EQ(app.event_names(), cancel_names("103"));

  // Once the cancel is over, the id runs normally again.
  auto after = start(app, id, succeed());
  EXPECT_EQ(get(after), Result{});
  EXPECT_EQ(app.context().ACTIVE_DOWNLOADS.cancelled(id), std::nullopt);
}

TEST(CancelDownload, AnInvocationThatFinishesFirstKeepsItsResult) {
  TestDownloader app;
  const auto id = TauriDownloadId::job(104);
  auto done = start(app, id, succeed());
  EXPECT_EQ(get(done), Result{});
  auto cancel = start_cancel(app, id);
  EXPECT_FALSE(get(cancel));
  EXPECT_TRUE(app.events().empty());
}

TEST(CancelDownload, AFinishAfterTheFlagAnswersCancelledWhateverTheWorkDid) {
  TestDownloader app;
  const auto id = TauriDownloadId::job(105);
  auto [guard, registration] = register_download(app.context(), id);
  auto cancel = start_cancel(app, id);
  wait_flagged(app, id);
  EXPECT_EQ(finish_with(std::move(guard), Result{}), std::unexpected(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_TRUE(get(cancel));
  EXPECT_EQ(app.event_names(), cancel_names("105"));
}

TEST(CancelDownload, ADroppedGuardReleasesTheWaitingCancel) {
  TestDownloader app;
  const auto id = TauriDownloadId::job(106);
  std::optional<RegisteredDownload> registered(register_download(app.context(), id));
  auto cancel = start_cancel(app, id);
  wait_flagged(app, id);
  EXPECT_EQ(cancel.wait_for(0s), std::future_status::timeout);
  registered.reset();
  EXPECT_TRUE(get(cancel));
}

TEST(DownloadGuard, FinishesOnceAndRemovesItsEntry) {
  TestDownloader app;
  const auto id = TauriDownloadId::job(107);
  auto first = register_download(app.context(), id);
  auto second = register_download(app.context(), id);
  EXPECT_LT(first.guard.registration(), second.guard.registration());
  EXPECT_FALSE(first.guard.finish());
  EXPECT_FALSE(first.guard.finish());
  EXPECT_EQ(app.context().ACTIVE_DOWNLOADS.cancelled(id), false);  // the second still runs
  EXPECT_FALSE(second.guard.finish());
  EXPECT_EQ(app.context().ACTIVE_DOWNLOADS.cancelled(id), std::nullopt);
}

TEST(DownloadEvents, AreSilencedOnceTheDownloadIsFlagged) {
  TestDownloader app;
  const auto id = TauriDownloadId::job(108);
  std::optional<RegisteredDownload> registered(register_download(app.context(), id));
  DownloadFileProgress file{.download_id = id, .job_file_id = 1, .filesize = 10, .percentage = 50.0,
                            .transferred = 5, .transfer_rate = 1.0};
  emit_file_progress(app.context(), file);
  auto cancel = start_cancel(app, id);
  wait_flagged(app, id);

  DownloadJobProgress job{.download_id = id, .total_files_count = 1};
  HopStatus status{.download_id = id, .job_file_id = 1, .state = DownloadStateStarted{}};
  emit_file_progress(app.context(), file);
  emit_file_finished(app.context(), file);
  emit_job_progress(app.context(), job);
  emit_job_finished(app.context(), job);
  emit_hop_status(app.context(), status);
  EXPECT_EQ(file.percentage, 50.0);  // a silenced finish changes nothing
  EXPECT_EQ(file.transferred, 5u);
  EXPECT_EQ(job.percentage, 0.0);

  registered.reset();
  EXPECT_TRUE(get(cancel));
  EXPECT_EQ(app.event_names(),
            (std::vector<std::string>{"DOWNLOAD_JOB_FILE_PROGRESS_108", "DOWNLOAD_JOB_FILE_PROGRESS",
                                      "DOWNLOAD_JOB_CANCELLED_108", "DOWNLOAD_JOB_CANCELLED"}));
}

}  // namespace
}  // namespace app_downloader
