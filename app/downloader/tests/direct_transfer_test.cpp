/*
 * Runs transfer_direct_file against a demo HTTP server and checks what ends up on disk, which
 * requests went out, which events were sent and how long the transfer slept. A test registers a
 * file with add(), which returns the matching item, then may change the item, plant a partial file
 * or add a server fault. It runs the item with transfer(), which blocks, or with start(), which
 * returns a future so that several transfers can overlap. The fixture's environment_ carries the
 * clock and the disk hooks into each transfer, so a test replaces them before it starts one.
 */
#include "app_downloader/direct_transfer.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include <boost/asio/use_future.hpp>

#include "app_downloader/download_paths.hpp"
#include "download_test_support.hpp"
#include "app_downloader/item_folder.hpp"
#include "app_downloader/partial_claim.hpp"
#include "app_downloader/transfer_errors.hpp"
#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "runtime/abort.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"

namespace app_downloader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = std::expected<void, std::string>;
using demo_service::Fault;
using demo_service::FileEntry;
using testing::get;
using testing::TestDownloader;
using testing::wait_until;

constexpr std::int64_t JOB = 31;

// A manual clock that also notes every wait asked of it.
class RecordingClock final : public runtime::Clock {
 public:
  time_point now() const override { return inner_.now(); }
  // Notes the wait before awaiting it, so a sleep that is later abandoned is still on the list.
  runtime::Task<void> sleep(duration d) override {
    {
      // The inner block drops the lock before the co_await. Held across the suspension, it would
      // block sleeps() for the whole wait and might be released on another thread.
      std::lock_guard lock(mutex_);
      sleeps_.push_back(d);
    }
    co_await inner_.sleep(d);
  }
  // Returns a copy made under the lock, because a transfer's task may be adding a wait at the same
  // moment.
  std::vector<duration> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  // The retry test never advances this clock by hand, yet its waits end and its hour passes. The
  // lock test switches that behaviour off with set_tasks(0) on a clock of its own.
  runtime::ManualClock inner_;
  mutable std::mutex mutex_;
  std::vector<duration> sleeps_;
};

// Moves 30 ms on at every reading, so every body piece is past the progress interval.
class SteppingClock final : public runtime::Clock {
 public:
  // The counter goes up before it is used, so the first reading is 30 ms and the second 60 ms; no
  // two readings are equal, even across threads.
  time_point now() const override { return time_point{} + 30ms * ++ticks_; }
  // Returns at once and moves no time; time passes here by reading the clock.
  runtime::Task<void> sleep(duration) override { co_return; }

 private:
  mutable std::atomic<std::int64_t> ticks_{0};
};

// The file an open descriptor of this process names.
std::string path_of(int fd) {
  std::error_code ignored;
  // If the link cannot be read, the result is an empty string, which matches no file name a caller
  // tests for.
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored).string();
}

// The same generator feeds demo_service::file_sha256 checks, so a partial file made from these
// bytes is a true beginning of the file and a correct resume reproduces the full hash.
std::vector<std::uint8_t> file_bytes(std::int64_t file_id, std::uint64_t offset, std::uint64_t length) {
  std::vector<std::uint8_t> bytes(length);
  demo_service::generate_file_bytes(file_id, offset, bytes);
  return bytes;
}

// Gives each test its own server, app, clock and folder, since the framework builds a new fixture
// object for every test.
class DirectTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::fresh_test_folder("direct-transfer");
    folder_ = root_ / "downloads";
    fs::create_directories(folder_);
    environment_ = default_download_environment();
    // Lets the HTTP client accept the certificate of the demo server.
    environment_.http.extra_ca_file = server_.ca_file().string();
    environment_.clock = &clock_;
    // Copies of the real functions are taken before the hooks replace them. The hooks capture
    // these copies; calling through environment_ instead would make them call themselves.
    const auto sync = environment_.sync_data;
    const auto rename = environment_.rename;
    environment_.sync_data = [this, sync](int fd) {
      note("sync");
      // The step is noted even when the sync is made to fail, and in that case the real sync is
      // not called.
      return sync_fails_ ? std::make_error_code(std::errc::io_error) : sync(fd);
    };
    environment_.rename = [this, rename](int folder, const std::string& from, const std::string& to) {
      note("rename");
      return rename(folder, from, to);
    };
  }
  void TearDown() override { fs::remove_all(root_); }

  // A direct file of the stand-in and the item that names it.
  TauriDownloadItem add(std::int64_t file_id, std::uint64_t size, FileEntry entry = {}) {
    entry.job_id = JOB;
    entry.file_id = file_id;
    // The default name follows the file id, so files of one test do not share a partial file
    // unless the test names them alike.
    if (entry.name.empty()) entry.name = "file-" + std::to_string(file_id) + ".bin";
    entry.size = size;
    server_.add_file(entry);
    // The item is a separate value: a test can change its size, name or url to disagree with what
    // the server holds.
    return TauriDownloadItem{.download_id = JOB, .job_file_id = file_id, .path = "", .filename = entry.name,
                             .filesize = size, .url = server_.file_url(JOB, file_id)};
  }

  // Blocks the test thread until the transfer has ended, so disk, events and requests can be
  // checked right after it without waiting.
  Result transfer(const TauriDownloadItem& item) {
    return runtime::block_on(transfer_direct_file(app_.context(), item, folder_.string(), environment_));
  }
  // A transfer running on its own task; `abort`, when given, ends it early.
  std::future<std::expected<Result, runtime::Aborted>> start(const TauriDownloadItem& item,
                                                              std::optional<runtime::AbortHandle>* abort = nullptr) {
    // The pair is made even when the caller wants no handle; the registration is then simply never
    // triggered.
    auto [handle, registration] = runtime::make_abort_pair();
    if (abort) abort->emplace(handle);
    return runtime::spawn(runtime::abortable(std::move(registration),
                                             transfer_direct_file(app_.context(), item, folder_.string(),
                                                                  environment_)),
                          boost::asio::use_future);
  }
  // Downloads waiting for a partial file that another one holds.
  std::size_t claims_waiting() { return partial_claims_waiting(app_.context().PARTIAL_QUEUES); }
  // The answer of a started transfer; "aborted" when it was.
  static Result answer(std::future<std::expected<Result, runtime::Aborted>>& running) {
    // Two layers are unpacked here: the outer one says whether the task was aborted, the inner one
    // is the transfer's own result.
    auto ended = get(running);
    if (!ended) return std::unexpected(std::string("aborted"));
    return std::move(*ended);
  }
  // A missing file counts as size 0, so a wait_until condition can poll a partial file that has
  // not been created yet.
  std::uint64_t size_of(const fs::path& path) const {
    std::error_code ignored;
    const auto size = fs::file_size(path, ignored);
    return ignored ? 0 : size;
  }

  // An empty item path adds no level: downloads / "" / file-1.bin is downloads/file-1.bin.
  fs::path at(const TauriDownloadItem& item) const { return folder_ / item.path / item.filename; }
  // The partial file is derived from folder and name alone, so two items with the same folder and
  // name share it whatever their job or file id.
  fs::path partial(const TauriDownloadItem& item) const {
    return fs::path(at(item).string() + ".download");
  }
  // Replaces what an earlier call wrote. The stream closes on return, so the bytes are in the file
  // before the transfer looks at it.
  void write_partial(const TauriDownloadItem& item, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(partial(item).parent_path());
    std::ofstream out(partial(item), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> file_events() {
    std::vector<std::string> names;
    for (const auto& event : app_.events()) {
      if (!event.name.ends_with(std::string("_") + std::to_string(JOB))) names.push_back(event.name);
    }
    return names;
  }
  // Compares the whole name, so the variant of an event that carries a job suffix is not counted
  // as a second one.
  std::vector<Json> payloads(std::string_view name) {
    std::vector<Json> found;
    for (auto& event : app_.events()) {
      if (event.name == name) found.push_back(event.payload);
    }
    return found;
  }
  // One entry per request in the order the server got them, with "-" for a request without a Range
  // header; the length therefore also checks the number of requests.
  std::vector<std::string> ranges_sent() {
    std::vector<std::string> ranges;
    for (const auto& request : server_.requests()) ranges.push_back(request.header("Range").value_or("-"));
    return ranges;
  }
  std::vector<std::string> steps() {
    std::lock_guard lock(steps_mutex_);
    return steps_;
  }
  // Called from the disk hooks, which may run on a thread other than the test's, hence the lock.
  void note(const char* step) {
    std::lock_guard lock(steps_mutex_);
    steps_.emplace_back(step);
  }

  demo_service::Server server_;
  TestDownloader app_;
  RecordingClock clock_;
  // Points into this fixture: its clock is clock_ and its hooks capture this, so no transfer may
  // outlive the test.
  DownloadEnvironment environment_;
  fs::path root_;
  fs::path folder_;
  // Atomic because the test sets it while the hook may read it on another thread.
  std::atomic<bool> sync_fails_{false};
  std::mutex steps_mutex_;
  std::vector<std::string> steps_;
};

// The order matters after a crash: renaming first could leave the final name on a file whose data
// never reached the disk.
TEST_F(DirectTransferTest, FetchesIntoItsFolderAndSyncsBeforeTheRename) {
  auto item = add(1, 3'000'000);
  // Neither level exists beforehand, so the transfer has to create both.
  item.path = "Movies/2024";
  ASSERT_EQ(transfer(item), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(1, 3'000'000));
  EXPECT_FALSE(fs::exists(partial(item)));
  EXPECT_EQ(steps(), (std::vector<std::string>{"sync", "rename"}));
  const auto finished = payloads("DOWNLOAD_JOB_FILE_FINISHED");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["download_id"], JOB);
  EXPECT_EQ(finished[0]["transferred"], 3'000'000);
  EXPECT_EQ(finished[0]["percentage"], 100.0);
  EXPECT_EQ(app_.event_names().back(), "DOWNLOAD_JOB_FILE_FINISHED");
}

TEST_F(DirectTransferTest, AFailedSyncLeavesNoFileUnderTheFinalName) {
  const auto item = add(2, 100'000);
  sync_fails_ = true;
  EXPECT_EQ(transfer(item), std::unexpected(std::string("Error while writing to file.\nError: Input/output error")));
  EXPECT_FALSE(fs::exists(at(item)));
  // All 100,000 bytes stay in the partial file, so a later attempt has something to go on from.
  EXPECT_EQ(fs::file_size(partial(item)), 100'000u);
  EXPECT_EQ(steps(), std::vector<std::string>{"sync"});
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FILE_FINISHED").empty());
}

TEST_F(DirectTransferTest, AnExistingFileIsFinishedWithoutItsBodyButStillNeedsAnAnswer) {
  const auto item = add(3, 50'000);
  std::ofstream(at(item)) << "already here";
  ASSERT_EQ(transfer(item), Result{});
  // The 12 bytes are the text "already here": the 50,000 bytes of the server's file did not
  // replace it.
  EXPECT_EQ(fs::file_size(at(item)), 12u);
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FILE_FINISHED").size(), 1u);

  // The finished file is still there, yet the 403 is reported, which shows that the server is
  // asked before the existing file is accepted.
  server_.add_fault({.match = "/storage/files/*", .status = 403});
  EXPECT_EQ(transfer(item),
            std::unexpected(std::string("Failed to download the video. HTTP status: 403 Forbidden")));
  // One request from the successful call and one from the refused call.
  EXPECT_EQ(server_.requests().size(), 2u);  // not retried
}

TEST_F(DirectTransferTest, ACompletePartialFileIsSyncedAndRenamedWithoutReading) {
  const auto item = add(4, 200'000);
  write_partial(item, file_bytes(4, 0, 200'000));
  ASSERT_EQ(transfer(item), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(4, 200'000));
  EXPECT_EQ(steps(), (std::vector<std::string>{"sync", "rename"}));
  // A single plain request: its answer gives the size, the partial file already has all 200,000
  // bytes, and no range is asked for.
  EXPECT_EQ(ranges_sent(), std::vector<std::string>{"-"});
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FILE_PROGRESS").empty());
}

TEST_F(DirectTransferTest, ResumesAPartialFileByRangeAndReportsItFirst) {
  const auto item = add(5, 1'000'000);
  write_partial(item, file_bytes(5, 0, 400'000));
  ASSERT_EQ(transfer(item), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(5, 1'000'000));
  // A resume takes two requests. The plain one comes first, then the range from the length of the
  // partial file, here byte 400,000 up to the end.
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"-", "bytes=400000-"}));
  const auto progress = payloads("DOWNLOAD_JOB_FILE_PROGRESS");
  ASSERT_FALSE(progress.empty());
  // The first report covers what was already on disk, before new bytes count: 400,000 of 1,000,000
  // is 40 percent.
  EXPECT_EQ(progress[0]["transferred"], 400'000);
  EXPECT_EQ(progress[0]["percentage"], 40.0);
}

TEST_F(DirectTransferTest, StartsAgainFromZeroWhenTheResumeIsRefused) {
  const struct {
    const char* what;
    Fault fault;
    // The Range headers expected for the case. A 200 already carries the whole file, so its body
    // is used and two requests are enough. A 416, or a 206 that starts at byte 0 instead of
    // 300,000 or states a total of 800,000 instead of 700,000, has no usable body and costs a
    // third, plain request.
    std::vector<std::string> ranges;
  } cases[] = {
      {"200 to the range", {.match = "/storage/files/*", .ranged = true, .full_to_range = true},
       {"-", "bytes=300000-"}},
      {"416 to the range", {.match = "/storage/files/*", .ranged = true, .status = 416},
       {"-", "bytes=300000-", "-"}},
      {"206 for another first byte",
       {.match = "/storage/files/*", .ranged = true, .content_range = "bytes 0-399999/700000"},
       {"-", "bytes=300000-", "-"}},
      {"206 for another file size",
       {.match = "/storage/files/*", .ranged = true, .content_range = "bytes 300000-799999/800000"},
       {"-", "bytes=300000-", "-"}},
  };
  std::int64_t file_id = 60;
  for (const auto& c : cases) {
    // Requests and faults are cleared for each case, so the range list holds this case's requests
    // alone; the new file id keeps the previous case's finished file out of the way.
    server_.clear_requests();
    server_.clear_faults();
    const auto item = add(++file_id, 700'000);
    // Bytes that are not the file's: only a start from zero gives the right content.
    write_partial(item, std::vector<std::uint8_t>(300'000, 0xAB));
    server_.add_fault(c.fault);
    ASSERT_EQ(transfer(item), Result{}) << c.what;
    EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(file_id, 700'000)) << c.what;
    EXPECT_EQ(ranges_sent(), c.ranges) << c.what;
  }
}

TEST_F(DirectTransferTest, APartialFileLongerThanTheFileIsOverwritten) {
  const auto item = add(7, 100'000);
  write_partial(item, std::vector<std::uint8_t>(150'000, 0xCD));
  // A partial file of 150,000 bytes cannot be a beginning of a 100,000 byte file, so no range is
  // asked for. The hash also proves that the 50,000 surplus bytes were cut off.
  ASSERT_EQ(transfer(item), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(7, 100'000));
  EXPECT_EQ(ranges_sent(), std::vector<std::string>{"-"});
}

// A file size limit makes the writes of the partial file fail part way, as a full disk does.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so an object of this class should live just as long as
  // the transfer it is meant for.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return the "File too large"
    // error instead, so this has to come before the limit is lowered.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    // Lowers the soft limit and keeps the hard one, because an unprivileged process could not
    // raise a lowered hard limit again.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undoes the steps in reverse: the limit is lifted before the signal gets its old handler back,
  // so no write can meet the limit while the signal is deadly.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(DirectTransferTest, AFailedWriteEndsTheAttemptWithItsErrorAndNothingFollows) {
  const auto item = add(12, 3'000'000);
  Result result;
  {
    // 1 << 20 is 1,048,576 bytes, about a third of the file. The block ends the limit before the
    // checks below run.
    FileSizeLimit limit(1 << 20);
    result = transfer(item);
  }
  EXPECT_EQ(result, std::unexpected(std::string("Error while writing to file.\nError: File too large")));
  EXPECT_FALSE(fs::exists(at(item)));
  // The bytes up to the limit were written and are kept; the error came from the write that found
  // no room left.
  EXPECT_EQ(fs::file_size(partial(item)), 1u << 20);
  EXPECT_TRUE(clock_.sleeps().empty());  // not retried
  EXPECT_TRUE(steps().empty());          // neither synced nor renamed
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FILE_FINISHED").empty());
}

TEST_F(DirectTransferTest, ANotFoundFailsAtOnce) {
  auto item = add(8, 1000);
  // No file 999 was added, so the server itself answers 404 and no fault is needed.
  item.url = server_.origin() + "/storage/files/31/999/none.bin";
  EXPECT_EQ(transfer(item),
            std::unexpected(std::string("Failed to download the video. HTTP status: 404 Not Found")));
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(clock_.sleeps().empty());
  // Not even a progress event goes out, because the attempt ends before a body is read.
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(DirectTransferTest, RetriesAServerErrorUntilTheHourIsOver) {
  const auto item = add(9, 1000);
  server_.add_fault({.match = "/storage/files/*", .times = Fault::ALWAYS, .status = 503});
  EXPECT_EQ(transfer(item),
            std::unexpected(std::string("Failed to download the video. HTTP status: 503 Service Unavailable")));
  // 1 + 10 + 60 + 300 + 900 + 1800 s have passed when attempt 7 fails; attempt 8 starts when
  // the hour is over and ends the transfer.
  const std::vector<runtime::Clock::duration> expected{1s, 10s, 60s, 300s, 900s, 1800s, 529s};
  // The first six waits add up to 3071 s, so the seventh is cut to the rest of the hour, 3600 -
  // 3071 = 529 s. Seven waits lie between eight requests.
  EXPECT_EQ(clock_.sleeps(), expected);
  EXPECT_EQ(server_.requests().size(), 8u);
}

TEST_F(DirectTransferTest, ABodyThatDoesNotMatchTheSizeNeverGetsTheFinalName) {
  // One byte more than the file: refused at once, nothing beyond the size written, no retry.
  auto longer = add(60, 200'000);
  // The fault stays for all requests, so a retry would meet it again; the empty list of sleeps
  // shows that none was tried.
  server_.add_fault({.match = "/storage/files/*", .times = demo_service::Fault::ALWAYS, .extra_bytes = 1});
  EXPECT_EQ(transfer(longer), std::unexpected(std::string(OVERLONG_BODY_ERROR)));
  EXPECT_FALSE(fs::exists(at(longer)));
  EXPECT_LE(fs::file_size(partial(longer)), 200'000u);
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FILE_FINISHED").empty());
  EXPECT_TRUE(clock_.sleeps().empty());
  // Without this the second half would get the extra byte too and fail as overlong.
  server_.clear_faults();

  // A whole answer shorter than the size the item names is not named final; the retry asks
  // again, and the answer that states its own length sets the size from then on.
  auto shorter = add(61, 100'000);
  // The server holds 100,000 bytes while the item claims 150,000, so the first whole body looks
  // 50,000 bytes short.
  shorter.filesize = 150'000;
  ASSERT_EQ(transfer(shorter), Result{});
  EXPECT_EQ(clock_.sleeps(), std::vector<runtime::Clock::duration>{1s});
  EXPECT_EQ(demo_service::sha256_of_path(at(shorter)), demo_service::file_sha256(61, 100'000));
  // This one finish belongs to the shorter file, as the overlong one sent none.
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FILE_FINISHED").size(), 1u);
}

TEST_F(DirectTransferTest, ABrokenBodyIsRetriedAndResumed) {
  const auto item = add(10, 2'000'000);
  server_.add_fault({.match = "/storage/files/*", .cut_after = 700'000});
  ASSERT_EQ(transfer(item), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(10, 2'000'000));
  EXPECT_EQ(clock_.sleeps(), std::vector<runtime::Clock::duration>{1s});
  const auto ranges = ranges_sent();
  // The first attempt had no partial file and sent one plain request, whose body was cut. The
  // second attempt sent a plain request again and then the range.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], "-");
  EXPECT_EQ(ranges[1], "-");
  // The offset is left open, because how many of the 700,000 bytes reached the disk before the
  // break is not fixed. It must not be zero, which would mean that nothing was resumed.
  EXPECT_TRUE(ranges[2].starts_with("bytes=")) << ranges[2];
  EXPECT_NE(ranges[2], "bytes=0-");
}

TEST_F(DirectTransferTest, FollowsRedirectsAndDecodesCompressedBodies) {
  std::int64_t file_id = 110;
  for (const auto encoding : {demo_service::Encoding::Gzip, demo_service::Encoding::Zstd}) {
    auto item = add(++file_id, 600'000, {.encoding = encoding, .redirects = 2});
    // Size 0 means that none is known. The length of a compressed body is not the length of the
    // file, and the hash is taken over the decoded bytes.
    item.filesize = 0;
    item.url = server_.origin() + "/api/jobs/redirect/2/" + std::to_string(JOB) + "/" + std::to_string(file_id);
    ASSERT_EQ(transfer(item), Result{});
    EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(file_id, 600'000));
  }
}

TEST_F(DirectTransferTest, TakesTheNameFromTheAnswerWhenTheItemHasNone) {
  // Each case sets either saved_as or error. A name of blanks, "  ", counts as none and the header
  // decides, while " clip.mp4 " is used with its blanks. An unquoted header value is taken up to
  // its end, so "; size=3" becomes part of the name.
  const struct {
    const char* what;
    FileEntry entry;
    std::string filename;
    std::optional<std::string> saved_as;
    std::optional<std::string> error;
  } cases[] = {
      {"quoted", {.disposition = demo_service::Disposition::Custom,
                  .disposition_value = "attachment; filename=\"clip.mp4\""}, "", "clip.mp4", {}},
      {"with a parameter after it", {.disposition = demo_service::Disposition::Custom,
                                     .disposition_value = "attachment; filename=clip.mp4; size=3"},
       "  ", "clip.mp4; size=3", {}},
      {"item name kept with its blanks", {}, " clip.mp4 ", " clip.mp4 ", {}},
      {"no header", {.disposition = demo_service::Disposition::Absent}, "", {},
       "Download response did not include a filename."},
      {"empty after the quotes", {.disposition = demo_service::Disposition::Custom,
                                  .disposition_value = "attachment; filename=\"\""}, "", {},
       std::string(EMPTY_NAME_ERROR)},
      {"a name that climbs out", {.disposition = demo_service::Disposition::Custom,
                                  .disposition_value = "attachment; filename=\"../../evil.sh\""}, "", {},
       std::string(UNSAFE_NAME_ERROR)},
  };
  std::int64_t file_id = 120;
  for (const auto& c : cases) {
    server_.clear_requests();
    auto item = add(++file_id, 5000, c.entry);
    item.filename = c.filename;
    // A folder for each case: two of them save as clip.mp4, and in one folder the second would
    // find the first one's file and count as finished.
    item.path = "names-" + std::to_string(file_id);
    const Result result = transfer(item);
    if (c.error) {
      EXPECT_EQ(result, std::unexpected(*c.error)) << c.what;
      // A bad name would be the same on the next try, so the attempt ends after one request.
      EXPECT_EQ(server_.requests().size(), 1u) << c.what << ": not retried";
    } else {
      ASSERT_EQ(result, Result{}) << c.what;
      EXPECT_EQ(demo_service::sha256_of_path(folder_ / item.path / *c.saved_as),
                demo_service::file_sha256(file_id, 5000))
          << c.what;
    }
  }
  // From downloads/names-126 the two ".." levels lead to root_, which is where the file would have
  // landed.
  EXPECT_FALSE(fs::exists(root_ / "evil.sh"));
  EXPECT_FALSE(fs::exists(fs::path(folder_.string() + "/names-126/../../evil.sh")));
}

TEST_F(DirectTransferTest, AFolderThatClimbsOutWritesNothing) {
  auto item = add(13, 5000);
  item.path = "../outside";
  EXPECT_EQ(transfer(item), std::unexpected(std::string(UNSAFE_PATH_ERROR)));
  EXPECT_FALSE(fs::exists(root_ / "outside"));
  // The request goes out first and the folder is refused after it, before anything is created.
  EXPECT_EQ(server_.requests().size(), 1u);
  // Joining an absolute path with the / operator of std::filesystem discards the left side, so the
  // download folder would drop out altogether.
  item.path = (root_ / "absolute").string();
  EXPECT_EQ(transfer(item), std::unexpected(std::string(UNSAFE_PATH_ERROR)));
  EXPECT_FALSE(fs::exists(root_ / "absolute"));
}

TEST_F(DirectTransferTest, ProgressIsThrottledToTheInterval) {
  // A clock that stands still: no piece is 25 ms after the body began, so only the finish goes out.
  const auto item = add(14, 2'000'000);
  ASSERT_EQ(transfer(item), Result{});
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FILE_PROGRESS").empty());

  // A clock that moves 30 ms per reading: every piece sends progress. Without a size (no
  // Content-Length, none given) the percentage stays 0.0 and the finish reports 0 bytes.
  SteppingClock stepping;
  // The clock is local to this test. transfer() blocks until it is done, so no transfer uses the
  // pointer after the clock is gone.
  environment_.clock = &stepping;
  server_.add_fault({.match = "/storage/files/*", .no_content_length = true});
  auto unsized = add(15, 2'000'000);
  unsized.filesize = 0;
  ASSERT_EQ(transfer(unsized), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(unsized)), demo_service::file_sha256(15, 2'000'000));
  const auto progress = payloads("DOWNLOAD_JOB_FILE_PROGRESS");
  ASSERT_FALSE(progress.empty());
  std::uint64_t last = 0;
  for (const auto& event : progress) {
    EXPECT_EQ(event["percentage"], 0.0);
    // The count grows strictly, so no piece is reported twice; last starts at 0, so the first
    // report has to be above zero as well.
    EXPECT_GT(event["transferred"].get<std::uint64_t>(), last);
    EXPECT_GT(event["transfer_rate"].get<double>(), 0.0);
    last = event["transferred"].get<std::uint64_t>();
  }
  // The last progress event covers the whole body, so the full count is reported even though the
  // finish says 0.
  EXPECT_EQ(last, 2'000'000u);
  const auto finished = payloads("DOWNLOAD_JOB_FILE_FINISHED");
  // Index 0 is the finish of the first transfer, index 1 that of the file without a size.
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[1]["percentage"], 100.0);
  EXPECT_EQ(finished[1]["transferred"], 0);
  EXPECT_EQ(finished[1]["filesize"], 0);
}

TEST_F(DirectTransferTest, ASecondDownloadOfTheNameWaitsAndFindsTheFinishedFile) {
  // Two jobs fetch files under one name, the second while the first is still writing.
  auto first = add(20, 2'000'000, {.name = "same.bin"});
  // 2,000,000 bytes at this rate take about a second, which leaves time for the second download to
  // arrive while the first is writing.
  server_.add_fault({.match = "/storage/files/31/20/*", .bytes_per_second = 2'000'000});
  auto second = add(21, 1'500'000, {.name = "same.bin"});
  // Just the item's job id changes; its url still names file 21 of the first job.
  second.download_id = JOB + 1;
  auto running = start(first);
  // The first download must own the partial file before the second starts, or the two could swap
  // roles and the hash below would be the wrong one.
  wait_until([&] { return size_of(partial(first)) > 0; }, "the first body");
  auto waiting = start(second);
  wait_until([&] { return claims_waiting() == 1; }, "the second download to wait");

  EXPECT_EQ(answer(running), Result{});
  EXPECT_EQ(answer(waiting), Result{});
  // The content is that of file 20: the second download takes the finished file as its own without
  // fetching its 1,500,000 bytes.
  EXPECT_EQ(demo_service::sha256_of_path(at(first)), demo_service::file_sha256(20, 2'000'000));
  EXPECT_FALSE(fs::exists(partial(first)));
  EXPECT_EQ(payloads("DOWNLOAD_JOB_FILE_FINISHED").size(), 2u);
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"-", "-"}));  // the second read no body
}

TEST_F(DirectTransferTest, ASecondDownloadResumesWhatAnEndedFirstOneLeft) {
  const auto item = add(22, 2'000'000);
  // The body stops after 700,000 bytes and the connection stays open, so the first download keeps
  // its hold on the partial file until it is aborted.
  server_.add_fault({.match = "/storage/files/*", .stall_after = 700'000});
  std::optional<runtime::AbortHandle> first_abort;
  std::optional<runtime::AbortHandle> second_abort;
  auto stalled = start(item, &first_abort);
  // Waiting for the exact size makes the later resume offset certain.
  wait_until([&] { return size_of(partial(item)) == 700'000; }, "the first 700000 bytes");

  // A waiting download answers a cancel at once.
  auto cancelled = start(item, &second_abort);
  wait_until([&] { return claims_waiting() == 1; }, "the second download to wait");
  second_abort->abort();
  // No value in the outer layer means that the task was aborted, not that the transfer failed.
  EXPECT_FALSE(get(cancelled).has_value());

  auto resuming = start(item);
  wait_until([&] { return claims_waiting() == 1; }, "the third download to wait");
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"-", "-", "-"}));  // nobody resumed yet
  // Ending the holder gives up the partial file, and the third download then goes on from its
  // 700,000 bytes.
  first_abort->abort();
  EXPECT_FALSE(get(stalled).has_value());
  EXPECT_EQ(answer(resuming), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(22, 2'000'000));
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"-", "-", "-", "bytes=700000-"}));
}

TEST_F(DirectTransferTest, APartialFileLockedByAnotherProgramIsWaitedFor) {
  runtime::ManualClock manual;
  manual.set_tasks(0);  // time moves only when the test says so
  environment_.clock = &manual;
  const auto item = add(23, 1'000'000);
  write_partial(item, file_bytes(23, 0, 300'000));
  // A lock of its own open file description is what a second program instance would hold.
  const int other = ::open(partial(item).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // The lock belongs to the open file description, so it conflicts with the transfer's own open of
  // the file although both are in one process.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);

  auto running = start(item);
  // A sleeper on this clock means that the transfer has found the file locked and is waiting to
  // try again.
  ASSERT_TRUE(manual.wait_for_sleepers(1));
  EXPECT_EQ(ranges_sent(), std::vector<std::string>{"-"});
  // The file still has its planted length: nothing is cut or appended before the lock is held.
  EXPECT_EQ(size_of(partial(item)), 300'000u);
  ::close(other);
  // The descriptor is closed before the time moves. The other way round, the retry would find the
  // lock still held and sleep again, with nobody left to advance the clock.
  manual.advance(PARTIAL_LOCK_POLL);
  EXPECT_EQ(answer(running), Result{});
  EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(23, 1'000'000));
  EXPECT_EQ(ranges_sent(), (std::vector<std::string>{"-", "bytes=300000-"}));
}

TEST_F(DirectTransferTest, LinksAndOtherFilesBelowTheFolderEndTheAttemptUnretried) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  // The arrangement runs before the transfer has made the item's folder, so the parent has to be
  // created here for the link or pipe to have a place.
  const auto parent_of = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    return path;
  };
  const struct {
    const char* what;
    std::string path;
    // Sets up the obstacle on disk for the item, whose path and name are final by then.
    std::function<void(const TauriDownloadItem&)> arrange;
    std::string error;
  } cases[] = {
      {"a linked partial file", "partial-link",
       [&](const TauriDownloadItem& item) {
         std::ofstream(outside / "victim") << "keep";
         fs::create_symlink(outside / "victim", parent_of(partial(item)));
       },
       std::string(PARTIAL_NOT_FILE_ERROR)},
      {"a linked item folder", "linked/x",
       [&](const TauriDownloadItem&) { fs::create_directory_symlink(outside, folder_ / "linked"); },
       std::string(LINKED_FOLDER_ERROR)},
      {"a linked level deeper down", "a/b",
       [&](const TauriDownloadItem&) { fs::create_directory_symlink(outside, parent_of(folder_ / "a" / "b")); },
       std::string(LINKED_FOLDER_ERROR)},
      {"a pipe as the partial file", "pipe",
       [&](const TauriDownloadItem& item) { ASSERT_EQ(::mkfifo(parent_of(partial(item)).c_str(), 0644), 0); },
       std::string(PARTIAL_NOT_FILE_ERROR)},
      {"a folder under the final name", "folder",
       [&](const TauriDownloadItem& item) { fs::create_directories(at(item)); },
       std::string(FINAL_NAME_TAKEN_ERROR)},
      {"a link under the final name", "final-link",
       [&](const TauriDownloadItem& item) {
         std::ofstream(outside / "other") << "other";
         fs::create_symlink(outside / "other", parent_of(at(item)));
       },
       std::string(FINAL_NAME_TAKEN_ERROR)},
  };
  std::int64_t file_id = 130;
  for (const auto& c : cases) {
    server_.clear_requests();
    auto item = add(++file_id, 5000);
    item.path = c.path;
    c.arrange(item);
    // On a task of its own: an open that blocked on the pipe would leave no answer.
    auto running = start(item);
    // A plain file under the final name counts as finished, as an earlier test shows; a folder or
    // a link there is an error instead.
    EXPECT_EQ(answer(running), std::unexpected(c.error)) << c.what;
    EXPECT_EQ(server_.requests().size(), 1u) << c.what << ": not retried";
  }
  // "keep" is 4 bytes and "other" is 5, so neither file was written through its link.
  EXPECT_EQ(fs::file_size(outside / "victim"), 4u);
  EXPECT_EQ(fs::file_size(outside / "other"), 5u);
  // The two files planted by the cases are all there is: nothing was created through the linked
  // folders.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator{}), 2);
  EXPECT_TRUE(payloads("DOWNLOAD_JOB_FILE_FINISHED").empty());
}

}  // namespace
}  // namespace app_downloader

namespace app_downloader {
namespace {

TEST_F(DirectTransferTest, ASlowDiskHoldsUpItsOwnBodyAndNoOtherTransfer) {
  // One file's disk takes no write until the test lets it; meanwhile transfers enough for every
  // network thread to serve one run to their end at full speed.
  const auto slow = add(40, 6'000'000, {.name = "slow.bin"});
  std::vector<TauriDownloadItem> fast;
  // Sixteen files, 41 to 56, transferred one after another while the slow one is held.
  for (std::int64_t f = 41; f <= 56; ++f) fast.push_back(add(f, 1'000'000));
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool open = false;
  bool gate_gave_up = false;
  // Counted inside the hook and read by the test without the gate's mutex, hence atomic.
  std::atomic<int> writes_held{0};
  const auto write = environment_.write_data;
  // The hook refers to locals of this test, so the slow transfer has to be answered before they go
  // out of scope.
  environment_.write_data = [&](int fd, std::span<const std::uint8_t> bytes) {
    // Picks the slow file by the name behind the descriptor; writes of the other files pass
    // straight through.
    if (path_of(fd).ends_with("slow.bin.download")) {
      std::unique_lock lock(gate_mutex);
      ++writes_held;
      // Only so that a stalled transfer fails the test instead of hanging it: once one write
      // gives up waiting, none waits any more.
      if (!gate.wait_for(lock, 30s, [&] { return open; })) gate_gave_up = open = true;
    }
    return write(fd, bytes);
  };

  auto slow_running = start(slow);
  wait_until([&] { return writes_held > 0; }, "the slow disk's first write");
  for (const auto& item : fast) {
    ASSERT_EQ(transfer(item), Result{});
    EXPECT_EQ(demo_service::sha256_of_path(at(item)), demo_service::file_sha256(item.job_file_id, 1'000'000));
  }
  EXPECT_EQ(writes_held, 1);  // the one write waits; the body behind it waits in the bounded queue
  EXPECT_EQ(size_of(partial(slow)), 0u);
  // Bytes that were received but not yet written are not reported as progress.
  for (const auto& event : payloads("DOWNLOAD_JOB_FILE_PROGRESS")) EXPECT_NE(event["job_file_id"], 40);
  {
    // Set under the mutex, so the waiting write cannot check the old value and then miss the
    // notification.
    std::lock_guard lock(gate_mutex);
    open = true;
  }
  gate.notify_all();

  EXPECT_EQ(answer(slow_running), Result{});
  // The write went on because the test opened the gate, not because its 30 s ran out.
  EXPECT_FALSE(gate_gave_up);
  EXPECT_EQ(demo_service::sha256_of_path(at(slow)), demo_service::file_sha256(40, 6'000'000));
  const auto finished = payloads("DOWNLOAD_JOB_FILE_FINISHED");
  ASSERT_EQ(finished.size(), fast.size() + 1);
  // The slow file finishes last, since the gate opened after all the fast ones had ended.
  EXPECT_EQ(finished.back()["job_file_id"], 40);
  EXPECT_EQ(finished.back()["transferred"], 6'000'000);
}

}  // namespace
}  // namespace app_downloader
