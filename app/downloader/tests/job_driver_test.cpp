// ctest-labels: tsan
#include "app_downloader/job_driver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <ranges>

#include <boost/asio/use_future.hpp>

#include "app_downloader/direct_transfer.hpp"
#include "download_test_support.hpp"
#include "app_downloader/hop_item.hpp"
#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"

namespace app_downloader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = std::expected<void, std::string>;
using demo_service::Fault;
using testing::get;
using testing::TestDownloader;

// Runs the download job against a local demo server, with recorded application events and a clock
// the test can hold still. Each test registers files and faults, runs or starts a job, then checks
// the event list, the returned error text and the saved bytes.
class JobDriverTest : public ::testing::Test {
 protected:
  // The environment is finished here, before a job starts: the server's own CA is added for its
  // HTTPS addresses, and the clock is borrowed by pointer, so clock_ has to outlive each job that
  // uses the environment.
  void SetUp() override {
    folder_ = testing::fresh_test_folder("job-driver");
    environment_ = default_download_environment();
    environment_.http.extra_ca_file = server_.ca_file().string();
    environment_.clock = &clock_;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Registers the file first and then describes the same file as an item, so the item's filesize
  // is the size the server knows. File 3 becomes "f3.bin" in folder "item".
  TauriDownloadItem add(std::int64_t job, std::int64_t file_id, std::uint64_t size = 20'000) {
    const std::string name = "f" + std::to_string(file_id) + ".bin";
    server_.add_file({.job_id = job, .file_id = file_id, .name = name, .size = size});
    return {.download_id = job, .job_file_id = file_id, .path = "item", .filename = name,
            .filesize = size, .url = server_.file_url(job, file_id)};
  }
  // The request path on the server, used to aim faults and to find requests. It ends with the
  // item's current filename, so it must be asked for before a test renames the item.
  std::string file_path(const TauriDownloadItem& item) const {
    return server_.file(item.download_id, item.job_file_id).name.empty()
               ? ""
               : "/storage/files/" + std::to_string(item.download_id) + "/" +
                     std::to_string(item.job_file_id) + "/" + item.filename;
  }

  // The 123 is the job's total size, which comes back as total_files_size in the job events. The
  // null session means that these jobs can only hold direct items.
  runtime::Task<Result> job(TauriDownloadId id, std::vector<TauriDownloadItem> items) {
    return download_job(app_.context(), id, std::move(items), 123, folder_.string(), nullptr, environment_);
  }
  // Blocks the test thread until the job has ended, so it suits tests that don't have to move the
  // clock in between.
  Result run(TauriDownloadId id, std::vector<TauriDownloadItem> items) {
    return runtime::block_on(job(id, std::move(items)));
  }
  // Runs the job in the background, which leaves the test thread free to wait for sleepers and to
  // advance the clock. With a clock that stands still, run() would never return from a retry wait.
  std::future<Result> start(TauriDownloadId id, std::vector<TauriDownloadItem> items) {
    return runtime::spawn(job(id, std::move(items)), boost::asio::use_future);
  }

  // Matches the whole event name: "DOWNLOAD_JOB_PROGRESS" doesn't pick up
  // "DOWNLOAD_JOB_PROGRESS_50", so an event sent under both names is counted once per name.
  std::vector<Json> payloads(std::string_view name) {
    std::vector<Json> found;
    for (auto& event : app_.events()) {
      if (event.name == name) found.push_back(event.payload);
    }
    return found;
  }
  // Compares hashes of content rather than sizes, because the server's content depends on the file
  // id and size. Another file's bytes or a badly joined resume would therefore show.
  bool saved(const TauriDownloadItem& item) const {
    return demo_service::sha256_of_path(folder_ / item.path / item.filename) ==
           demo_service::file_sha256(item.job_file_id, item.filesize);
  }
  // Position in the recorded order, or -1 if the event never came. A position that others are
  // compared with needs its own check for -1 first.
  std::ptrdiff_t first_event(std::string_view name) {
    const auto names = app_.event_names();
    const auto it = std::ranges::find(names, name);
    return it == names.end() ? -1 : it - names.begin();
  }

  // Members are destroyed from the bottom up, so environment_ goes before the clock_ it points to,
  // and the server goes last.
  demo_service::Server server_;
  TestDownloader app_;
  runtime::ManualClock clock_;
  DownloadEnvironment environment_;
  fs::path folder_;
};

// With no files the share of finished files can't be computed, so the expected values are fixed:
// 0.0 in the opening progress and 100.0 in the finish. Each event goes out first under the name
// with the id, then under the plain name.
TEST_F(JobDriverTest, AnEmptyItemFinishesAtOnce) {
  ASSERT_EQ(run(TauriDownloadId::job(50), {}), Result{});
  EXPECT_EQ(app_.event_names(),
            (std::vector<std::string>{"DOWNLOAD_JOB_PROGRESS_50", "DOWNLOAD_JOB_PROGRESS",
                                      "DOWNLOAD_JOB_FINISHED_50", "DOWNLOAD_JOB_FINISHED"}));
  EXPECT_EQ(payloads("DOWNLOAD_JOB_PROGRESS")[0],
            Json::parse(R"({"download_id":50,"total_files_count":0,"downloaded_files_count":0,"percentage":0.0,"total_files_size":123})"));
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FINISHED")[0],
            Json::parse(R"({"download_id":50,"total_files_count":0,"downloaded_files_count":0,"percentage":100.0,"total_files_size":123})"));
}

// Three files give four progress events: the opening one with count 0, then one per finished file.
TEST_F(JobDriverTest, CountsEveryFinishedFileThenFinishes) {
  const std::vector items{add(51, 1), add(51, 2), add(51, 3)};
  ASSERT_EQ(run(TauriDownloadId::job(51), items), Result{});
  for (const auto& item : items) EXPECT_TRUE(saved(item)) << item.filename;

  const auto progress = payloads("DOWNLOAD_JOB_PROGRESS");
  ASSERT_EQ(progress.size(), 4u);
  // Compared as exact doubles, so the order of the arithmetic matters: 100 * 1 / 3 rounds to
  // 33.333333333333336, while 1 / 3 rounded first and then multiplied by 100 gives
  // 33.33333333333333.
  const double percentages[] = {0.0, 33.333333333333336, 66.66666666666667, 100.0};
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i]["downloaded_files_count"], i);
    EXPECT_EQ(progress[i]["percentage"].get<double>(), percentages[i]);
  }
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FINISHED").size(), 1u);
  EXPECT_EQ(app_.event_names().back(), "DOWNLOAD_JOB_FINISHED");
  // Direct file events carry the item's job as their download id.
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FILE_FINISHED").size(), 3u);
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FILE_FINISHED_51").size(), 3u);
}

// Both items aim at the same final name and so at the same partial file. Their sizes and contents
// differ, so a mix of the two bodies matches neither hash.
TEST_F(JobDriverTest, TwoItemsWithOneFileNameLeaveOneWholeFile) {
  std::vector items{add(57, 1, 1'500'000), add(57, 2, 1'000'000)};
  for (auto& item : items) {
    // Paced, so that both bodies would be written at the same time if they could.
    server_.add_fault({.match = file_path(item), .bytes_per_second = 3'000'000});
    // Renamed only after the fault is set, because the server still knows the file under its
    // registered name.
    item.filename = "same.bin";
  }
  ASSERT_EQ(run(TauriDownloadId::job(57), items), Result{});
  const auto landed = demo_service::sha256_of_path(folder_ / "item" / "same.bin");
  // Either file may win, but it has to be whole. Both items still report a finish, and no partial
  // file is left behind.
  EXPECT_TRUE(landed == demo_service::file_sha256(1, 1'500'000) || landed == demo_service::file_sha256(2, 1'000'000))
      << landed;
  EXPECT_FALSE(fs::exists(folder_ / "item" / "same.bin.download"));
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FILE_FINISHED").size(), 2u);
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FINISHED").size(), 1u);
}

TEST_F(JobDriverTest, JoinsTheFailuresInTheOrderTheyEnded) {
  clock_.set_tasks(0);  // time moves only when the test moves it
  std::vector items{add(52, 1), add(52, 2), add(52, 3), add(52, 4), add(52, 5)};
  // The second waits for a retry and fails after everything else; the fourth fails at once.
  // The third waits for a retry too, so that the fourth and fifth can only run one after the
  // other in the first file's slot: once the fifth has finished, the fourth's failure is in.
  server_.add_fault({.match = file_path(items[1]), .status = 503});
  // This second fault on the same path meets the retry: the 503 is retryable and leads to a wait,
  // then the 404 ends the item for good.
  server_.add_fault({.match = file_path(items[1]), .status = 404});
  server_.add_fault({.match = file_path(items[2]), .status = 503});
  server_.add_fault({.match = file_path(items[3]), .status = 403});
  auto running = start(TauriDownloadId::job(52), items);
  // Two sleepers mean that the second and third items have both had their 503 and are waiting out
  // their first delay.
  ASSERT_TRUE(clock_.wait_for_sleepers(2));
  testing::wait_until([&] { return payloads("DOWNLOAD_JOB_FILE_FINISHED").size() == 2; },
                      "the first and the last file");
  // One second is the first retry delay, so this wakes both waiting items at once.
  clock_.advance(1s);
  const Result result = get(running);
  ASSERT_FALSE(result);
  // The 403 comes first although its item stands later in the list: it ended before the clock
  // moved, the 404 only afterwards.
  EXPECT_EQ(result.error(), "Failed to download the video. HTTP status: 403 Forbidden\n"
                            "Failed to download the video. HTTP status: 404 Not Found");
  for (std::size_t i : {0u, 2u, 4u}) EXPECT_TRUE(saved(items[i])) << i;
  const auto progress = payloads("DOWNLOAD_JOB_PROGRESS");
  ASSERT_EQ(progress.size(), 4u);  // the first, then one per finished file
  for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i]["downloaded_files_count"], i);
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FINISHED").empty());
}

TEST_F(JobDriverTest, AnItemWhoseWorkThrowsFailsAndTheOthersRunOn) {
  std::vector items{add(56, 1), add(56, 2), add(56, 3), add(56, 4), add(56, 5)};
  // The original is copied out first, since the wrapper replaces it in the environment and still
  // has to call it for the other files.
  const auto rename = environment_.rename;
  environment_.rename = [rename](int folder, const std::string& from, const std::string& to) -> std::error_code {
    // Throws instead of returning an error code, and only when the second file gets its final
    // name, after its body has been received.
    if (to.ends_with("f2.bin")) throw std::runtime_error("broken invariant");
    return rename(folder, from, to);
  };
  const Result result = run(TauriDownloadId::job(56), items);
  // The job reports its own fixed text, not the exception's message, and still returns a result
  // instead of letting the exception through.
  EXPECT_EQ(result, std::unexpected(std::string(ITEM_BROKE_ERROR)));
  for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_TRUE(saved(items[i])) << i;
  EXPECT_EQ(payloads("DOWNLOAD_JOB_PROGRESS").size(), 5u);  // the first, then four finished files
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FINISHED").empty());
}

TEST_F(JobDriverTest, RunsThreeFilesAtOnceAndStartsTheNextWhenOneEnds) {
  clock_.set_tasks(0);  // time moves only when the test moves it
  std::vector<TauriDownloadItem> items;
  for (std::int64_t f = 1; f <= 7; ++f) items.push_back(add(53, f));
  // The first three fail once and wait for their retry; nothing else may start meanwhile.
  for (int i = 0; i < 3; ++i) server_.add_fault({.match = file_path(items[i]), .status = 503});
  auto running = start(TauriDownloadId::job(53), items);

  ASSERT_TRUE(clock_.wait_for_sleepers(3));
  // All three slots are held by items waiting for a retry. A fourth request here would mean that a
  // waiting item gives up its slot.
  EXPECT_EQ(server_.requests().size(), 3u);
  clock_.advance(1s);
  ASSERT_EQ(get(running), Result{});
  for (const auto& item : items) EXPECT_TRUE(saved(item)) << item.filename;

  // The fourth file's request comes after a retry of one of the first three, which ended it.
  const auto requests = server_.requests();
  const auto fourth = std::ranges::find_if(requests, [&](auto& r) { return r.path == file_path(items[3]); });
  ASSERT_NE(fourth, requests.end());
  // Indexes 0 to 2 are the first tries of the first three files. At least one retry, at index 3,
  // has to end before the fourth file starts, so its first request is at index 4 or later.
  EXPECT_GE(fourth - requests.begin(), 4);
}

// Holds job 54 in a retry wait and checks who may pass: an empty job 55 ends meanwhile, while a
// file download and a single file of job 54 have to wait.
TEST_F(JobDriverTest, DownloadsOfOneJobIdRunOneAfterTheOther) {
  clock_.set_tasks(0);
  const auto slow = add(54, 1);
  server_.add_fault({.match = file_path(slow), .status = 503});
  auto first = start(TauriDownloadId::job(54), {slow});
  ASSERT_TRUE(clock_.wait_for_sleepers(1));

  // Another job id runs at once; the same job id waits, as a single file of its item does.
  auto other = start(TauriDownloadId::job(55), {});
  ASSERT_EQ(get(other), Result{});
  // A file id of the same job. Its item list is empty, so it would end at once if it didn't have
  // to wait for job 54.
  auto same = start(TauriDownloadId::file(54, 12), {});
  const auto single_item = add(54, 2);
  auto single = runtime::spawn(download_file(app_.context(), single_item, folder_.string(), environment_),
                               boost::asio::use_future);
  // The 50 ms give both waiting downloads time to end wrongly; the check of the single file needs
  // no further wait.
  EXPECT_EQ(same.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(single.wait_for(0s), std::future_status::timeout);

  clock_.advance(1s);
  ASSERT_EQ(get(first), Result{});
  ASSERT_EQ(get(same), Result{});
  ASSERT_EQ(get(single), Result{});
  EXPECT_TRUE(saved(single_item));
  const auto first_done = first_event("DOWNLOAD_JOB_FINISHED_54");
  ASSERT_GE(first_done, 0);
  EXPECT_LT(first_event("DOWNLOAD_JOB_FINISHED_55"), first_done);
  EXPECT_GT(first_event("DOWNLOAD_JOB_PROGRESS_file-54-12"), first_done);
  // The single file's finish carries its item's job as download id.
  const auto names = app_.event_names();
  // Searched from the back, because the first job's own file sent an event of the same name
  // earlier.
  const auto last_file_finished = std::ranges::find(names | std::views::reverse, "DOWNLOAD_JOB_FILE_FINISHED_54");
  // Turns the reverse iterator into a forward index: for index 9 of 12 names the distance to
  // rend() is 10, less 1 is 9. A missing event gives -1 and fails the check.
  EXPECT_GT(std::distance(last_file_finished, names.rend()) - 1, first_done);
}


// Adds items fetched through a hop session to the fixture. Such an item is marked by a "hop:"
// address instead of a web address.
class HopJobTest : public JobDriverTest {
 protected:
  // The file has to be registered before the item is built, because the address holds the
  // hop_version that the server reports for it.
  TauriDownloadItem add_hop(std::int64_t job, std::int64_t file_id, std::uint64_t size) {
    const std::string name = "h" + std::to_string(file_id) + ".bin";
    server_.add_file({.job_id = job, .file_id = file_id, .name = name, .size = size, .hop = true});
    return {.download_id = job, .job_file_id = file_id, .path = "hop", .filename = name, .filesize = size,
            .url = "hop:" + server_.file(job, file_id).hop_version};
  }
  // The server must accept the token before the session is built with it. A session that can't be
  // built comes back as the job's error, so the test shows the reason.
  Result run_hop(TauriDownloadId id, std::vector<TauriDownloadItem> items) {
    server_.accept_token("t0k");
    auto session = build_hop_session(server_.origin(), "t0k", environment_);
    if (!session) return std::unexpected(session.error());
    return runtime::block_on(
        download_job(app_.context(), id, std::move(items), 0, folder_.string(), *session, environment_));
  }
  // A state is either a plain string such as "Started" or an object such as {"Failed": "..."}, so
  // it is kept as Json.
  std::vector<Json> states() {
    std::vector<Json> found;
    for (auto& payload : payloads("DOWNLOAD_HOP_STATUS")) found.push_back(payload["state"]);
    return found;
  }
};

// The test never advances the clock, so the progress events can't come from elapsed time. They
// follow the bytes: for 20 MiB and 5 bytes they stand at 0, 8 MiB, 16 MiB and the end.
TEST_F(HopJobTest, ASingleHopFileReportsUnderTheDownloadsOwnId) {
  clock_.set_tasks(0);
  const auto item = add_hop(71, 12, (20u << 20) + 5);
  ASSERT_EQ(run_hop(TauriDownloadId::file(71, 12), {item}), Result{});
  EXPECT_TRUE(saved(item));
  EXPECT_EQ(states(), std::vector<Json>{Json("Started")});
  for (const auto& payload : payloads("DOWNLOAD_HOP_STATUS")) {
    // A download of one file has an object as its id, where a whole job has a plain number.
    EXPECT_EQ(payload["download_id"], Json::parse(R"({"job_id":71,"file_id":12})"));
  }
  const auto progress = payloads("DOWNLOAD_JOB_FILE_PROGRESS_file-71-12");
  ASSERT_EQ(progress.size(), 4u);  // 0, 8 MiB, 16 MiB, then the whole file
  EXPECT_EQ(progress[1]["transferred"], 8u << 20);
  EXPECT_EQ(progress[0]["transfer_rate"], 0.0);
  EXPECT_EQ(progress.back()["transferred"], (20u << 20) + 5);
  const auto finished = payloads("DOWNLOAD_JOB_FILE_FINISHED_file-71-12");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["percentage"], 100.0);
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FINISHED_file-71-12").size(), 1u);
}

TEST_F(HopJobTest, FailuresAreReportedAsStatusAndJoined) {
  clock_.set_tasks(0);
  // A direct item inside a job that runs with a hop session; it is refused as an invalid
  // selection.
  auto direct = add(72, 1);
  const auto refused = add_hop(72, 2, 1000);
  server_.add_fault({.match = "/api/jobs/hop/chunk", .status = 404});
  const Result result = run_hop(TauriDownloadId::job(72), {direct, refused});
  ASSERT_FALSE(result);
  // The direct address fails first and sends nothing; the refused grant sends Failed.
  EXPECT_EQ(result.error(), "Invalid download selection.\nDownload access expired or unavailable.");
  EXPECT_EQ(states(), (std::vector<Json>{Json("Started"),
                                         Json::parse(R"({"Failed":"Download access expired or unavailable."})")}));
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FILE_FINISHED").empty());
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FINISHED").empty());
  // Only the opening progress is sent, since no file finished.
  EXPECT_EQ(payloads("DOWNLOAD_JOB_PROGRESS").size(), 1u);
}

}  // namespace
}  // namespace app_downloader
