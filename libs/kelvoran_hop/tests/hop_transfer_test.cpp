// hop_transfer_file against the in-process service stand-in: fresh and resumed transfers,
// storage faults and their retries on the manual clock, destination checks, the finish, the
// permits, and aborts at each kind of wait.
// ctest-labels: tsan
#include "kelvoran_hop/hop_transfer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <demo_service/file_content.hpp>
#include <demo_service/server.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/abort.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"

namespace kelvoran_hop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr std::uint64_t MiB = 1 << 20;

class EventLog {
 public:
  HopSink sink() {
    return [this](const HopEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    };
  }
  std::vector<HopEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<HopEvent::Retry> retries() const {
    std::vector<HopEvent::Retry> out;
    for (const auto& e : events())
      if (auto* r = std::get_if<HopEvent::Retry>(&e.value)) out.push_back(*r);
    return out;
  }
  bool has_started() const {
    for (const auto& e : events())
      if (std::holds_alternative<HopEvent::Started>(e.value)) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HopEvent> events_;
};

HopEvent started() { return HopEvent{HopEvent::Started{}}; }
HopEvent bytes(std::uint64_t n) { return HopEvent{HopEvent::BytesDone{n}}; }

class HopTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.accept_token("tok");
    folder_ = fs::temp_directory_path() / ("hop-transfer-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
    HopSessionOptions options;
    options.clock = &clock_;
    options.extra_ca_file = server_.ca_file().string();
    auto session = HopSession::create(server_.origin(), "tok", options);
    ASSERT_TRUE(session);
    session_.emplace(std::move(*session));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  demo_service::FileEntry add(std::int64_t file_id, std::uint64_t size) {
    server_.add_file({.job_id = 7, .file_id = file_id, .name = "f.bin", .size = size, .hop = true});
    return server_.file(7, file_id);
  }

  std::expected<void, HopError> run(const demo_service::FileEntry& file, EventLog& log,
                                    std::string path = "", std::string name = "out.bin",
                                    std::optional<std::uint64_t> size = std::nullopt) {
    ChunkRequest request{.job_id = file.job_id, .file_id = file.file_id, .version = file.hop_version};
    return runtime::block_on(hop_transfer_file(HOP_PERMITS, *session_, std::move(request), size.value_or(file.size),
                                               folder_.string(), std::move(path), std::move(name),
                                               log.sink()));
  }

  std::vector<std::uint64_t> grant_indices() const {
    std::vector<std::uint64_t> out;
    for (const auto& r : server_.requests_to("/api/jobs/hop/chunk"))
      out.push_back(nlohmann::json::parse(r.body)["index"].get<std::uint64_t>());
    return out;
  }

  fs::path partial(const demo_service::FileEntry& f) const { return folder_ / (".hop-" + f.hop_version + ".partial"); }
  fs::path tags(const demo_service::FileEntry& f) const { return folder_ / (".hop-" + f.hop_version + ".tags"); }

  demo_service::Server server_;
  runtime::ManualClock clock_;
  fs::path folder_;
  std::optional<HopSession> session_;
  runtime::Semaphore HOP_PERMITS{HOP_TRANSFERS_AT_ONCE};
};

TEST_F(HopTransfer, TwentyMebibytesFromScratch) {
  auto file = add(70, 20 * MiB);
  EventLog log;
  auto result = run(file, log);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(log.events(), (std::vector<HopEvent>{started(), bytes(0), bytes(8 * MiB), bytes(16 * MiB), bytes(20 * MiB)}));
  EXPECT_EQ(grant_indices(), (std::vector<std::uint64_t>{0, 1, 2}));
  auto grants = server_.requests_to("/api/jobs/hop/chunk");
  ASSERT_EQ(grants.size(), 3u);
  EXPECT_EQ(grants[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(grants[0].header("content-type"), "application/json");
  auto gets = server_.requests_to("/storage/hop/*");
  ASSERT_EQ(gets.size(), 3u);
  for (const auto& get : gets) {
    EXPECT_EQ(get.header("accept-encoding"), "identity");
    EXPECT_FALSE(get.header("authorization"));
    EXPECT_FALSE(get.header("range"));
  }
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(70, 20 * MiB));
  EXPECT_FALSE(fs::exists(partial(file)));
  EXPECT_FALSE(fs::exists(tags(file)));
}

TEST_F(HopTransfer, ResumesVerifiedChunksAndRefetchesFromTheFirstBadOne) {
  auto file = add(71, 20 * MiB);
  // A first run that fails on the last chunk leaves two finished chunks behind.
  server_.add_fault({.match = demo_service::Server::chunk_object_path(7, 71, 2), .times = demo_service::Fault::ALWAYS, .status = 403});
  EventLog failed;
  auto first = run(file, failed);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind(), HopError::StorageUnavailable);
  EXPECT_EQ(fs::file_size(partial(file)), 16 * MiB);
  EXPECT_EQ(fs::file_size(tags(file)), 64u);
  server_.clear_faults();

  // Both candidates match: the first grant (index 2) fetches the last chunk.
  server_.clear_requests();
  EventLog resumed;
  ASSERT_TRUE(run(file, resumed));
  EXPECT_EQ(resumed.events(), (std::vector<HopEvent>{started(), bytes(16 * MiB), bytes(20 * MiB)}));
  EXPECT_EQ(grant_indices(), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(71, 20 * MiB));

  // Chunk 1 altered on disk: cut to one chunk, chunk 1 gets a fresh grant.
  fs::remove(folder_ / "out.bin");
  server_.add_fault({.match = demo_service::Server::chunk_object_path(7, 71, 2), .times = demo_service::Fault::ALWAYS, .status = 403});
  EventLog again;
  ASSERT_FALSE(run(file, again));
  server_.clear_faults();
  {
    std::fstream f(partial(file), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(8 * MiB + 5));
    f.put('\x5a');
  }
  server_.clear_requests();
  EventLog altered;
  ASSERT_TRUE(run(file, altered));
  EXPECT_EQ(altered.events(), (std::vector<HopEvent>{started(), bytes(8 * MiB), bytes(16 * MiB), bytes(20 * MiB)}));
  EXPECT_EQ(grant_indices(), (std::vector<std::uint64_t>{2, 1, 2}));
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(71, 20 * MiB));
}

TEST_F(HopTransfer, FourStorageRefusalsGiveThreeRetriesThenStorageUnavailable) {
  auto file = add(72, 3 * MiB);
  server_.add_fault({.match = "/storage/hop/*", .times = 4, .status = 403});
  const auto start = clock_.now();
  EventLog log;
  auto result = run(file, log);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HopError::StorageUnavailable);
  EXPECT_EQ(log.retries(), (std::vector<HopEvent::Retry>{{1, 3, 1, "Storage unavailable"},
                                                         {2, 3, 2, "Storage unavailable"},
                                                         {3, 3, 4, "Storage unavailable"}}));
  EXPECT_EQ(clock_.now() - start, 7s);
  EXPECT_EQ(grant_indices().size(), 4u);  // a fresh grant before every attempt
  EXPECT_TRUE(fs::exists(partial(file)));
}

TEST_F(HopTransfer, CutBodyResumesByRangeOnTheSamePathAndRestartsOnAnother) {
  auto file = add(73, 8 * MiB);
  server_.add_fault({.match = "/storage/hop/*", .cut_after = 3 * MiB});
  EventLog log;
  ASSERT_TRUE(run(file, log));
  EXPECT_EQ(log.retries(), (std::vector<HopEvent::Retry>{{1, 3, 1, "Connection interrupted"}}));
  auto gets = server_.requests_to("/storage/hop/*");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].header("range"), "bytes=3145728-");
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(73, 8 * MiB));

  // Another path for the fresh grant: the chunk starts again from byte 0.
  fs::remove(folder_ / "out.bin");
  server_.clear_requests();
  server_.add_fault({.match = "/storage/hop/*", .cut_after = 3 * MiB});
  server_.add_fault({.match = "/api/jobs/hop/chunk", .times = 1});  // the first grant as usual
  server_.add_fault({.match = "/api/jobs/hop/chunk", .times = 1, .grant_other_path = true});
  EventLog other;
  ASSERT_TRUE(run(file, other));
  auto restarted = server_.requests_to("/storage/*");
  ASSERT_EQ(restarted.size(), 2u);
  EXPECT_TRUE(restarted[1].path.starts_with("/storage/hop-mirror/"));
  EXPECT_FALSE(restarted[1].header("range"));
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(73, 8 * MiB));
}

TEST_F(HopTransfer, WholeAnswerToARangedRequestReplacesTheKeptBytes) {
  auto file = add(86, 8 * MiB);
  server_.add_fault({.match = "/storage/hop/*", .cut_after = 2 * MiB});
  server_.add_fault({.match = "/storage/hop/*", .full_to_range = true});
  EventLog log;
  ASSERT_TRUE(run(file, log));
  EXPECT_EQ(log.retries().size(), 1u);
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(86, 8 * MiB));
}

TEST_F(HopTransfer, EachChunkHasItsOwnRetryCounter) {
  auto file = add(87, 9 * MiB);
  server_.add_fault({.match = demo_service::Server::chunk_object_path(7, 87, 0), .times = 3, .status = 403});
  server_.add_fault({.match = demo_service::Server::chunk_object_path(7, 87, 1), .times = 3, .status = 500});
  EventLog log;
  ASSERT_TRUE(run(file, log));
  std::vector<std::uint64_t> attempts;
  for (const auto& r : log.retries()) attempts.push_back(r.attempt);
  EXPECT_EQ(attempts, (std::vector<std::uint64_t>{1, 2, 3, 1, 2, 3}));
}

TEST_F(HopTransfer, ResumeCandidatesCountOnlyWholeRecords) {
  auto file = add(88, 20 * MiB);
  struct Case {
    std::uint64_t partial_bytes;
    std::uint64_t tag_bytes;
    std::uint64_t first_bytes_done;  // after Started
  };
  // Garbage in the working files: the candidates fail their check, so every case restarts at
  // 0 except where there are none to check; what differs is the first grant's index.
  const Case cases[] = {{5 * MiB, 0, 0}, {8 * MiB, 33, 0}, {20 * MiB, 96, 0}};
  const std::uint64_t first_index[] = {0, 1, 2};
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    fs::remove(folder_ / "out.bin");
    {
      std::ofstream p(partial(file), std::ios::binary | std::ios::trunc);
      p << std::string(cases[n].partial_bytes, 'p');
      std::ofstream t(tags(file), std::ios::binary | std::ios::trunc);
      t << std::string(cases[n].tag_bytes, 't');
    }
    server_.clear_requests();
    EventLog log;
    ASSERT_TRUE(run(file, log)) << n;
    EXPECT_EQ(log.events().at(1), bytes(cases[n].first_bytes_done)) << n;
    EXPECT_EQ(grant_indices().front(), first_index[n]) << n;
    EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(88, 20 * MiB));
  }
}

TEST_F(HopTransfer, BadPartialAnswersCountAsStorageUnavailable) {
  auto file = add(74, 8 * MiB);
  const std::uint64_t expected = 8 * MiB + 28;
  server_.add_fault({.match = "/storage/hop/*", .cut_after = 1 * MiB});
  server_.add_fault({.match = "/storage/hop/*", .content_range = "bytes 1048576-" + std::to_string(expected - 1) + "/" + std::to_string(expected + 1)});
  server_.add_fault({.match = "/storage/hop/*", .ranged = false, .partial_without_range = true});
  EventLog log;
  ASSERT_TRUE(run(file, log));
  EXPECT_EQ(log.retries(), (std::vector<HopEvent::Retry>{{1, 3, 1, "Connection interrupted"},
                                                         {2, 3, 2, "Storage unavailable"},
                                                         {3, 3, 4, "Storage unavailable"}}));
  EXPECT_EQ(demo_service::sha256_of_path(folder_ / "out.bin"), demo_service::file_sha256(74, 8 * MiB));
}

TEST_F(HopTransfer, OneByteTooManyFailsVerificationWithoutRetry) {
  auto file = add(75, 1 * MiB);
  server_.add_fault({.match = "/storage/hop/*", .extra_bytes = 1});
  EventLog log;
  auto result = run(file, log);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HopError::VerificationFailed);
  EXPECT_TRUE(log.retries().empty());
}

TEST_F(HopTransfer, WrongSizeAndTamperedTagFailVerification) {
  auto file = add(76, 1 * MiB);
  EventLog wrong_size;
  auto result = run(file, wrong_size, "", "out.bin", 1 * MiB - 1);
  // The stand-in answers objects made for its own size; the length differs, so the body is
  // too long or the decryption fails.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HopError::VerificationFailed);
  server_.add_fault({.match = "/storage/hop/*", .tamper_tag = true});
  EventLog tampered;
  auto second = run(file, tampered);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), HopError::VerificationFailed);
}

TEST_F(HopTransfer, GrantAnswers) {
  auto file = add(77, 1 * MiB);
  struct Case {
    unsigned status;
    unsigned times;
    HopError::Kind error;
    std::size_t retries;
  };
  const Case cases[] = {
      {409, 1, HopError::PrepareFailed, 0},
      {404, 1, HopError::AccessExpired, 0},
      {401, 1, HopError::AccessExpired, 0},
      {503, 4, HopError::PrepareFailed, 3},
  };
  for (const auto& c : cases) {
    server_.clear_faults();
    server_.add_fault({.match = "/api/jobs/hop/chunk", .times = c.times, .status = c.status});
    EventLog log;
    auto result = run(file, log);
    ASSERT_FALSE(result) << c.status;
    EXPECT_EQ(result.error().kind(), c.error) << c.status;
    EXPECT_EQ(log.retries().size(), c.retries) << c.status;
  }
  server_.clear_faults();
  server_.add_fault({.match = "/api/jobs/hop/chunk", .grant_key = "AAAA"});
  EventLog short_key;
  EXPECT_EQ(run(file, short_key).error().kind(), HopError::VerificationFailed);
  server_.add_fault({.match = "/api/jobs/hop/chunk", .grant_url = "http://127.0.0.1/x"});
  EventLog plain_url;
  EXPECT_EQ(run(file, plain_url).error().kind(), HopError::AccessExpired);
}

TEST_F(HopTransfer, GrantNotReadyForeverEndsAtTheFirstCheckAfterTheDeadline) {
  auto file = add(78, 1 * MiB);
  server_.add_fault({.match = "/api/jobs/hop/chunk", .times = demo_service::Fault::ALWAYS, .status = 202, .body = "{}"});
  const auto start = clock_.now();
  EventLog log;
  auto result = run(file, log);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HopError::PrepareFailed);
  EXPECT_EQ(clock_.now() - start, 240s);
  EXPECT_EQ(grant_indices().size(), 320u);  // at 0, 0.75 s, ... 239.25 s
  EXPECT_TRUE(log.retries().empty());
}

TEST_F(HopTransfer, DestinationChecks) {
  auto file = add(79, 1 * MiB);
  EventLog dots;
  auto up = run(file, dots, "a/../b");
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().kind(), HopError::AccessExpired);
  EXPECT_TRUE(dots.has_started());

  for (const char* name : {"bad.", "bad ", "c:d"}) {
    EventLog log;
    auto result = run(file, log, "", name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), HopError::AccessExpired);
    EXPECT_TRUE(log.events().empty()) << name;
  }

  EventLog nested;
  ASSERT_TRUE(run(file, nested, "a/./b\\c"));
  EXPECT_TRUE(fs::is_regular_file(folder_ / "a" / "b" / "c" / "out.bin"));

  fs::create_directories(folder_ / "elsewhere");
  fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "linked");
  EventLog linked;
  auto through_link = run(file, linked, "linked/x");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().kind(), HopError::AccessExpired);
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere" / "x"));

  for (const std::string& name : {".hop-" + file.hop_version + ".partial", ".HOP-" + file.hop_version + ".TAGS"}) {
    EventLog log;
    auto result = run(file, log, "", name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), HopError::FileConflict);
  }
}

TEST_F(HopTransfer, ASizeThatTheChunkArithmeticCannotHoldIsRefusedBeforeAnything) {
  auto file = add(83, 1 * MiB);
  // The first two wrap (size + chunk - 1) past 2^64, which once made zero chunks and an empty
  // file under the final name; the third is past the largest file offset.
  for (const std::uint64_t size : {~std::uint64_t{0}, ~std::uint64_t{0} - HOP_CHUNK_SIZE + 2,
                                   (std::uint64_t{1} << 63)}) {
    EventLog log;
    auto result = run(file, log, "", "out.bin", size);
    ASSERT_FALSE(result) << size;
    EXPECT_EQ(result.error().kind(), HopError::AccessExpired) << size;
    EXPECT_TRUE(log.events().empty()) << size;
  }
  EXPECT_FALSE(fs::exists(folder_ / "out.bin"));
  EXPECT_FALSE(fs::exists(partial(file)));
  EXPECT_TRUE(server_.requests_to("/api/jobs/hop/chunk").empty());
}

TEST_F(HopTransfer, FinalFilePresent) {
  auto file = add(80, 9 * MiB);
  EventLog first;
  ASSERT_TRUE(run(file, first));
  // The same bytes: success, working files gone.
  EventLog same;
  ASSERT_TRUE(run(file, same));
  EXPECT_FALSE(fs::exists(partial(file)));
  // One byte differs: FileConflict, the working files complete for the next run.
  {
    std::fstream f(folder_ / "out.bin", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(12345);
    f.put('\x01');
  }
  EventLog different;
  auto result = run(file, different);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HopError::FileConflict);
  EXPECT_EQ(fs::file_size(partial(file)), 9 * MiB);
  EXPECT_EQ(fs::file_size(tags(file)), 64u);
}

TEST_F(HopTransfer, FourthTransferWaitsWhileThreeRun) {
  auto file = add(81, 1 * MiB);
  for (std::int64_t id = 82; id <= 84; ++id) add(id, 1 * MiB);
  // Three transfers stall in their body reads and hold the three permits.
  server_.add_fault({.match = "/storage/hop/*", .times = 3, .stall_after = 1000});
  std::vector<EventLog> logs(4);
  std::vector<runtime::AbortHandle> handles;
  std::vector<std::future<bool>> running;
  std::vector<demo_service::FileEntry> files;
  for (std::int64_t id = 81; id <= 84; ++id) files.push_back(server_.file(7, id));
  auto start = [&](std::size_t n) {
    auto [handle, registration] = runtime::make_abort_pair();
    handles.push_back(handle);
    ChunkRequest request{.job_id = 7, .file_id = files[n].file_id, .version = files[n].hop_version};
    auto work = hop_transfer_file(HOP_PERMITS, *session_, std::move(request), files[n].size, folder_.string(), "",
                                  "out" + std::to_string(n), logs[n].sink());
    running.push_back(runtime::spawn(
        [](runtime::AbortRegistration r, runtime::Task<std::expected<void, HopError>> w) -> runtime::Task<bool> {
          auto outcome = co_await runtime::abortable(std::move(r), std::move(w));
          co_return outcome.has_value() && outcome->has_value();
        }(std::move(registration), std::move(work)),
        boost::asio::use_future));
  };
  for (std::size_t n = 0; n < 3; ++n) start(n);
  for (int i = 0; i < 5000 && server_.requests_to("/storage/hop/*").size() < 3; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(server_.requests_to("/storage/hop/*").size(), 3u);
  start(3);
  for (int i = 0; i < 5000 && logs[3].events().empty(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(logs[3].events(), (std::vector<HopEvent>{HopEvent{HopEvent::Waiting{}}}));
  for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(logs[n].events().front(), started());
  handles[0].abort();  // a stalled read ends at once and frees its permit
  EXPECT_FALSE(running[0].get());
  EXPECT_TRUE(running[3].get());
  EXPECT_EQ(logs[3].events().at(1), started());
  handles[1].abort();
  handles[2].abort();
  EXPECT_FALSE(running[1].get());
  EXPECT_FALSE(running[2].get());
  EXPECT_EQ(HOP_PERMITS.available(), 3u);
  EXPECT_TRUE(fs::exists(folder_ / (".hop-" + files[0].hop_version + ".partial")));
}

enum class Wait { permit, grant, retry_sleep, body_read };

class HopTransferAbort : public HopTransfer, public ::testing::WithParamInterface<Wait> {};

TEST_P(HopTransferAbort, EndsAtOnceReleasesThePermitAndKeepsTheWorkingFiles) {
  auto file = add(89, 1 * MiB);
  clock_.set_tasks(0);  // time stands still: sleeps last until the abort
  std::vector<runtime::SemaphorePermit> taken;
  switch (GetParam()) {
    case Wait::permit:
      while (auto p = HOP_PERMITS.try_acquire()) taken.push_back(std::move(*p));
      break;
    case Wait::grant:
      server_.add_fault({.match = "/api/jobs/hop/chunk", .times = demo_service::Fault::ALWAYS, .status = 202, .body = "{}"});
      break;
    case Wait::retry_sleep:
      server_.add_fault({.match = "/storage/hop/*", .status = 503});
      break;
    case Wait::body_read:
      server_.add_fault({.match = "/storage/hop/*", .stall_after = 4096});
      break;
  }
  auto [handle, registration] = runtime::make_abort_pair();
  EventLog log;
  ChunkRequest request{.job_id = 7, .file_id = 89, .version = file.hop_version};
  auto work = hop_transfer_file(HOP_PERMITS, *session_, std::move(request), file.size, folder_.string(), "", "out.bin", log.sink());
  auto done = runtime::spawn(
      [](runtime::AbortRegistration r, runtime::Task<std::expected<void, HopError>> w) -> runtime::Task<bool> {
        auto outcome = co_await runtime::abortable(std::move(r), std::move(w));
        co_return outcome.has_value();
      }(std::move(registration), std::move(work)),
      boost::asio::use_future);
  switch (GetParam()) {
    case Wait::permit:
      for (int i = 0; i < 5000 && log.events().empty(); ++i) std::this_thread::sleep_for(1ms);
      EXPECT_EQ(log.events(), (std::vector<HopEvent>{HopEvent{HopEvent::Waiting{}}}));
      break;
    case Wait::grant:
    case Wait::retry_sleep:
      ASSERT_TRUE(clock_.wait_for_sleepers(1));
      break;
    case Wait::body_read:
      // The object's head and first bytes are out; the transfer now waits for the rest.
      for (int i = 0; i < 5000 && server_.stalled_replies() == 0; ++i) std::this_thread::sleep_for(1ms);
      ASSERT_EQ(server_.stalled_replies(), 1u);
      break;
  }
  handle.abort();
  EXPECT_FALSE(done.get());
  EXPECT_EQ(clock_.sleepers(), 0u);
  taken.clear();
  EXPECT_EQ(HOP_PERMITS.available(), 3u);
  if (GetParam() != Wait::permit) {
    EXPECT_TRUE(fs::exists(partial(file)));
    EXPECT_TRUE(fs::exists(tags(file)));
  }
  EXPECT_FALSE(fs::exists(folder_ / "out.bin"));
}

INSTANTIATE_TEST_SUITE_P(Waits, HopTransferAbort,
                         ::testing::Values(Wait::permit, Wait::grant, Wait::retry_sleep, Wait::body_read));

}  // namespace
}  // namespace kelvoran_hop
