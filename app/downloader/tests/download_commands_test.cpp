/*
 * Runs the commands download_videos, download_video and cancel_download against a demo server and
 * checks their answers together with the notifications, events and requests they cause. The
 * helpers videos() and video() spawn a command and return its future, so a test can cancel a
 * download while it runs. A stalled server body keeps such a download open until the cancel
 * arrives. Refusals are checked from both sides: the error that comes back, and the lack of
 * requests.
 */
#include "app_downloader/download_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include <boost/asio/use_future.hpp>

#include "app_downloader/active_downloads.hpp"
#include "app_downloader/download_paths.hpp"
#include "app_downloader/download_selection.hpp"
#include "download_test_support.hpp"
#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "runtime/runtime.hpp"

namespace app_downloader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = std::expected<void, std::string>;
using demo_service::Fault;
using testing::get;
using testing::TestDownloader;
using testing::wait_until;

// Takes the item by value, so the caller's direct item keeps its own url and both kinds can be
// used side by side.
TauriDownloadItem with_hop(TauriDownloadItem item) {
  item.url = "hop:" + std::string(43, 'A');
  return item;
}

class DownloadCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::fresh_test_folder("download-commands");
    // The commands take no environment argument; they use the one in the app's context, so the
    // server's certificate is made known there before a command starts.
    app_.context().environment.http.extra_ca_file = server_.ca_file().string();
  }
  void TearDown() override {
    fs::remove_all(folder_);
  }

  // The job is chosen by the caller, so that an item's job can match the id it is started or
  // cancelled under.
  TauriDownloadItem add(std::int64_t job, std::int64_t file_id, std::uint64_t size = 10'000) {
    const std::string name = "c" + std::to_string(file_id) + ".bin";
    server_.add_file({.job_id = job, .file_id = file_id, .name = name, .size = size});
    return {.download_id = job, .job_file_id = file_id, .path = "", .filename = name, .filesize = size,
            .url = server_.file_url(job, file_id)};
  }
  // Leaving out the folder means the test's own folder. Leaving out the token means no token,
  // which is not the same as an empty one.
  std::future<Result> videos(TauriDownloadId id, std::vector<TauriDownloadItem> items,
                             std::optional<std::string> token = std::nullopt,
                             std::optional<std::string> folder = std::nullopt) {
    return runtime::spawn(download_videos(app_.context(), id, std::move(items), 0,
                                          folder.value_or(folder_.string()), std::move(token),
                                          server_.origin()),
                          boost::asio::use_future);
  }
  // Takes no download id: the job is known from the item alone.
  std::future<Result> video(TauriDownloadItem item, std::optional<std::string> folder = std::nullopt) {
    return runtime::spawn(download_video(app_.context(), std::move(item), folder.value_or(folder_.string())),
                          boost::asio::use_future);
  }
  // Titles in the order they were shown, so comparing the list also checks the count.
  std::vector<std::string> notification_titles() {
    std::vector<std::string> titles;
    for (const auto& notification : app_.notifications()) titles.push_back(notification.title);
    return titles;
  }

  demo_service::Server server_;
  TestDownloader app_;
  fs::path folder_;
};

TEST_F(DownloadCommandsTest, RefusesBeforeAnyWorkWhatCannotRun) {
  const auto item = add(61, 1);
  // One list with a direct item and a hop item, and no token, is refused as a whole; the direct
  // item is not fetched either.
  auto invalid = videos(TauriDownloadId::job(61), {item, with_hop(item)});
  EXPECT_EQ(get(invalid), std::unexpected(std::string(INVALID_SELECTION_ERROR)));
  // An empty token is refused even for a direct item, while the same kind of item with no token at
  // all downloads normally.
  auto empty_token = videos(TauriDownloadId::job(61), {item}, std::string());
  EXPECT_EQ(get(empty_token), std::unexpected(std::string("Download access expired or unavailable.")));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(notification_titles().empty());
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(DownloadCommandsTest, RefusesADownloadFolderThatIsNotAFullPath) {
  // The token is made valid, so the hop download is refused for its folder and not for its token.
  server_.accept_token("tok");
  const auto item = add(66, 1);
  // The process id keeps parallel runs from seeing each other's folder, since a relative path
  // would be created in the shared working directory.
  const std::string relative = "relative-downloads-" + std::to_string(::getpid());
  // The third folder begins as a full path but has a zero byte inside; the explicit length 3 keeps
  // that byte. Passed on as a C string it would end there and name the test folder itself.
  for (const std::string& folder : {std::string(), relative, folder_.string() + std::string("\0/x", 3)}) {
    auto direct = videos(TauriDownloadId::job(66), {item}, std::nullopt, folder);
    EXPECT_EQ(get(direct), std::unexpected(std::string(DOWNLOAD_FOLDER_ERROR))) << folder;
    auto hop = videos(TauriDownloadId::job(66), {with_hop(item)}, std::string("tok"), folder);
    EXPECT_EQ(get(hop), std::unexpected(std::string(DOWNLOAD_FOLDER_ERROR))) << folder;
    auto single = video(item, folder);
    EXPECT_EQ(get(single), std::unexpected(std::string(DOWNLOAD_FOLDER_ERROR))) << folder;
  }
  EXPECT_FALSE(fs::exists(relative));
  // Checks the folder that the path with the zero byte would have been cut down to.
  EXPECT_FALSE(fs::exists(folder_ / item.filename));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(app_.events().empty());
  EXPECT_TRUE(notification_titles().empty());
}

TEST_F(DownloadCommandsTest, ReportsTheEndOfAJobByNotification) {
  const auto good = add(62, 1);
  auto done = videos(TauriDownloadId::job(62), {good});
  EXPECT_EQ(get(done), Result{});
  // The content depends on the file id, here 1, and on the size, not on the job number.
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / good.filename), demo_service::file_sha256(1, 10'000));

  auto missing = good;
  missing.filename = "missing.bin";
  missing.url = server_.origin() + "/storage/files/62/404/missing.bin";
  auto failed = videos(TauriDownloadId::job(62), {missing});
  EXPECT_EQ(get(failed), std::unexpected(std::string("Failed to download the video. HTTP status: 404 Not Found")));
  // One notification for each job, in order: the failed job adds its own and does not replace the
  // first.
  EXPECT_EQ(notification_titles(), (std::vector<std::string>{"Download complete", "Download interrupted"}));
  EXPECT_EQ(app_.notifications()[0].body, "Your files are ready.");
  EXPECT_EQ(app_.notifications()[1].body, "Open the app to check your downloads.");
}

TEST_F(DownloadCommandsTest, ACancelledJobAnswersCancelledWithoutNotification) {
  const auto item = add(63, 1, 4'000'000);
  // The body stops after 1,000,000 of 4,000,000 bytes, so the download cannot finish before the
  // cancel reaches it.
  server_.add_fault({.match = "/storage/files/63/*", .stall_after = 1'000'000});
  const auto id = TauriDownloadId::job(63);
  auto running = videos(id, {item});
  // Cancel once the body is being written, so that there is a partial file to keep.
  const auto partial = folder_ / (item.filename + ".download");
  wait_until([&] { return fs::exists(partial); }, "the partial file");

  auto cancel = runtime::spawn(cancel_download(app_.context(), id), boost::asio::use_future);
  // The cancel answers true, as it found a running download under this id.
  EXPECT_TRUE(get(cancel));
  EXPECT_EQ(get(running), std::unexpected(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_TRUE(notification_titles().empty());
  const auto names = app_.event_names();
  ASSERT_GE(names.size(), 2u);
  // The event with the job number goes out first and the general one right after it, and nothing
  // follows the two.
  EXPECT_EQ(names[names.size() - 2], "DOWNLOAD_JOB_CANCELLED_63");
  EXPECT_EQ(names.back(), "DOWNLOAD_JOB_CANCELLED");
  EXPECT_TRUE(fs::exists(partial));  // kept for a resume
}

TEST_F(DownloadCommandsTest, ASingleFileRegistersUnderItsJob) {
  const auto item = add(64, 5, 4'000'000);
  server_.add_fault({.match = "/storage/files/64/*", .stall_after = 1'000'000});
  auto running = video(item);
  // A request at the server shows that the download is under way; cancelling earlier could find
  // nothing registered under the job.
  wait_until([&] { return !server_.requests().empty(); }, "the download's request");
  // The command was never given this id. The cancel works because the single file is registered
  // under the job its item names.
  auto cancel = runtime::spawn(cancel_download(app_.context(), TauriDownloadId::job(64)), boost::asio::use_future);
  EXPECT_TRUE(get(cancel));
  EXPECT_EQ(get(running), std::unexpected(std::string(DOWNLOAD_CANCELLED)));
  EXPECT_TRUE(notification_titles().empty());
}

TEST_F(DownloadCommandsTest, AnUpdateBeingInstalledRefusesDownloads) {
  // Holding the write side stands for an installation in progress; it has to stay held until both
  // commands have answered.
  auto hold = app_.context().UPDATE_LOCK.try_write();
  ASSERT_TRUE(hold);
  const auto item = add(65, 1);
  auto job = videos(TauriDownloadId::job(65), {item});
  EXPECT_EQ(get(job), std::unexpected(std::string(UPDATE_IN_PROGRESS_ERROR)));
  auto single = video(item);
  EXPECT_EQ(get(single), std::unexpected(std::string(UPDATE_IN_PROGRESS_ERROR)));
  hold.reset();
  // Two refusals but one notification: the job reports its end to the user, the single file just
  // returns the error.
  EXPECT_EQ(notification_titles(), std::vector<std::string>{"Download interrupted"});
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace app_downloader
