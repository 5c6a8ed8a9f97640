// The session, the grant answer reader, the retry step, the error texts and the small checks
// of the transfer, none of which needs a server.
// ctest-labels: tsan
#include "kelvoran_hop/hop_session.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvoran_hop/hop_transfer.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"

namespace kelvoran_hop {
namespace {

using namespace std::chrono_literals;

TEST(ValidateApiBase, OnlyHttpsWithAHostAndNoCredentials) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"https://api.example.com", true},
      {"https://127.0.0.1:47443/", true},
      {"HTTPS://api.example.com/base/", true},
      {"http://127.0.0.1:8080", false},
      {"http://localhost", false},
      {"https://user@api.example.com", false},
      {"https://:secret@api.example.com", false},
      {"https://user:secret@api.example.com", false},
      {"https:///path-only", false},
      {"https:path", false},
      {"/relative/path", false},
      {"", false},
      {"ftp://api.example.com", false},
  };
  for (const auto& c : cases) {
    auto result = validate_api_base(c.text);
    EXPECT_EQ(result.has_value(), c.accepted) << c.text;
    if (!c.accepted) {
      EXPECT_EQ(result.error().kind(), HopError::AccessExpired) << c.text;
    }
  }
}

TEST(HopSession, EndpointSitsDirectlyUnderTheHost) {
  auto session = HopSession::create("https://api.example.com:8443/base/?q=1#f", "tok");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->chunk_url().buffer(), "https://api.example.com:8443/api/jobs/hop/chunk");
  EXPECT_EQ(session->token(), "tok");

  auto blank = HopSession::create("https://api.example.com", " ");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->token(), " ");  // not trimmed

  auto empty = HopSession::create("https://api.example.com", "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind(), HopError::AccessExpired);
  auto plain = HopSession::create("http://127.0.0.1", "tok");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind(), HopError::AccessExpired);
}

TEST(ChunkRequest, CompactJsonInMemberOrder) {
  ChunkRequest request{.job_id = -7, .file_id = 12, .version = "v", .index = 18446744073709551615u};
  EXPECT_EQ(chunk_request_json(request),
            R"({"job_id":-7,"file_id":12,"version":"v","index":18446744073709551615})");
}

TEST(ReadReady, BothMembersOnceAnythingElseIgnored) {
  struct Case {
    const char* body;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"url":"https://s/x","key":"k"})", true},
      {R"({"key":"k","url":"https://s/x"})", true},
      {R"({"url":"https://s/x","extra":{"url":1,"key":[1,{"a":null}]},"key":"k","n":1.5})", true},
      {R"({"url":"https://s/x","extra":1,"extra":2,"key":"k"})", true},
      {R"({"u\u0072l":"https://s/x","key":"k"})", true},
      {R"({"url":"https://s/x","key":"k","url":"https://s/y"})", false},
      {R"({"url":"https://s/x","key":"k","key":"k"})", false},
      {R"({"url":"https://s/x"})", false},
      {R"({"key":"k"})", false},
      {R"({"url":null,"key":"k"})", false},
      {R"({"url":"https://s/x","key":5})", false},
      {R"({"url":"https://s/x","key":{"k":1}})", false},
      {R"(["url","key"])", false},
      {R"("text")", false},
      {R"({"url":"https://s/x","key":"k"} trailing)", false},
      {R"({"url":"https://s/x","key":"k")", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto ready = read_ready(c.body);
    EXPECT_EQ(ready.has_value(), c.accepted) << c.body;
    if (ready) {
      EXPECT_EQ(ready->url.substr(0, 10), "https://s/");
      EXPECT_EQ(ready->key, "k");
    }
  }
}

TEST(HopError, SentencesAndRetryReasons) {
  struct Case {
    HopError::Kind kind;
    const char* text;
    const char* reason;  // nullptr: not retried
  };
  const Case cases[] = {
      {HopError::AccessExpired, "Download access expired or unavailable.", nullptr},
      {HopError::PrepareFailed, "The download could not be prepared. Try again.", "Download preparation interrupted"},
      {HopError::ConnectionInterrupted, "The connection was interrupted. Check your network and try again.",
       "Connection interrupted"},
      {HopError::StorageUnavailable, "The file could not be retrieved from storage. Try again.", "Storage unavailable"},
      {HopError::VerificationFailed, "The downloaded file could not be verified.", nullptr},
      {HopError::LocalIo, "Check the selected folder and available space.", nullptr},
      {HopError::FileConflict, "A different file already exists in the selected folder.", nullptr},
  };
  for (const auto& c : cases) {
    HopError error(c.kind);
    EXPECT_EQ(error.message(), c.text);
    EXPECT_EQ(error.retry_reason().has_value(), c.reason != nullptr);
    if (c.reason) {
      EXPECT_EQ(*error.retry_reason(), c.reason);
    }
  }
  auto io = HopError::local_io("No space left on device");
  EXPECT_EQ(io.message(), "Check the selected folder and available space.");
  EXPECT_EQ(io.cause(), "No space left on device");
}

TEST(HopRetryWait, ThreeRetriesOneTwoFourSecondsEachAnnouncedBeforeItsWait) {
  runtime::ManualClock clock;
  const auto start = clock.now();
  std::mutex mutex;
  std::vector<std::pair<HopEvent::Retry, runtime::Clock::duration>> seen;
  HopSink sink = [&](const HopEvent& event) {
    std::lock_guard lock(mutex);
    seen.emplace_back(std::get<HopEvent::Retry>(event.value), clock.now() - start);
  };
  struct Outcome {
    std::vector<bool> went_on;
    std::optional<HopError> last;
    std::uint64_t counter = 0;
  };
  auto outcome = runtime::block_on([](const HopSink& s, runtime::Clock& c) -> runtime::Task<Outcome> {
    Outcome out;
    for (int i = 0; i < 4; ++i) {
      auto give_up = co_await hop_retry_wait(HopError::StorageUnavailable, out.counter, s, c);
      out.went_on.push_back(!give_up);
      if (give_up) out.last = give_up;
    }
    co_return out;
  }(sink, clock));
  EXPECT_EQ(outcome.went_on, (std::vector<bool>{true, true, true, false}));
  ASSERT_TRUE(outcome.last);
  EXPECT_EQ(outcome.last->kind(), HopError::StorageUnavailable);
  EXPECT_EQ(outcome.counter, 3u);
  ASSERT_EQ(seen.size(), 3u);
  const std::uint64_t delays[] = {1, 2, 4};
  const runtime::Clock::duration announced_at[] = {0s, 1s, 3s};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].first, (HopEvent::Retry{i + 1, 3, delays[i], "Storage unavailable"}));
    EXPECT_EQ(seen[i].second, announced_at[i]);
  }
  EXPECT_EQ(clock.now() - start, 7s);

  std::uint64_t counter = 0;
  auto not_retried = runtime::block_on(hop_retry_wait(HopError::VerificationFailed, counter, sink, clock));
  ASSERT_TRUE(not_retried);
  EXPECT_EQ(not_retried->kind(), HopError::VerificationFailed);
  EXPECT_EQ(counter, 0u);
}

TEST(IsSafeFileName, RefusesWhatCouldEscapeOrBeRenamed) {
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:d", "trailing.", "trailing "})
    EXPECT_FALSE(is_safe_file_name(bad)) << bad;
  EXPECT_FALSE(is_safe_file_name(std::string_view("x\0y", 3)));
  for (const char* good : {"movie.mkv", ".hidden", "a..b", " lead", "ünï cödé", "a*b?<>|\""})
    EXPECT_TRUE(is_safe_file_name(good)) << good;
}

TEST(ContentRange, ExactlyTheKeptBytesToTheEnd) {
  EXPECT_TRUE(content_range_matches("bytes 100-1027/1028", 100, 1028));
  EXPECT_FALSE(content_range_matches("bytes 100-1027/1029", 100, 1028));
  EXPECT_FALSE(content_range_matches("bytes 0-1027/1028", 100, 1028));
  EXPECT_FALSE(content_range_matches("bytes 100-1027/*", 100, 1028));
  EXPECT_FALSE(content_range_matches("bytes  100-1027/1028", 100, 1028));
  EXPECT_FALSE(content_range_matches("BYTES 100-1027/1028", 100, 1028));
  EXPECT_FALSE(content_range_matches("bytes 100-1027/1028\x7f", 100, 1028));
  EXPECT_FALSE(content_range_matches("", 0, 1028));
}

}  // namespace
}  // namespace kelvoran_hop
