// ctest-labels: tsan
#include "app_downloader/download_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "desktop/page_call.hpp"

namespace app_downloader {
namespace {

// As command arguments arrive: repeated keys kept, members in document order.
Json parse(std::string_view text) {
  auto value = desktop::parse_json_keeping_repeats(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(nullptr);
}

TEST(TauriDownloadId, ReadsWritesAndKeys) {
  struct Case {
    const char* json;
    const char* written;
    const char* key;
  } cases[] = {
      {"42", "42", "42"},
      {"-7", "-7", "-7"},
      {R"({"job_id":5,"file_id":12,"extra":true})", R"({"job_id":5,"file_id":12})", "file-5-12"},
      {R"({"file_id":-3,"job_id":5})", R"({"job_id":5,"file_id":-3})", "render-5-3"},
      {R"({"job_id":5,"file_id":0})", R"({"job_id":5,"file_id":0})", "file-5-0"},
      {"[5,12]", R"({"job_id":5,"file_id":12})", "file-5-12"},
      {R"({"job_id":-2,"file_id":-9223372036854775808})", R"({"job_id":-2,"file_id":-9223372036854775808})",
       "render--2-9223372036854775808"},
      {"9223372036854775807", "9223372036854775807", "9223372036854775807"},
  };
  for (const auto& c : cases) {
    auto id = read_download_id(parse(c.json));
    ASSERT_TRUE(id.has_value()) << c.json;
    EXPECT_EQ(to_json(*id).dump(), c.written) << c.json;
    EXPECT_EQ(id->download_key(), c.key) << c.json;
  }
}

TEST(TauriDownloadId, EverythingElseFailsWithOneText) {
  const char* cases[] = {
      "5.0", "5e0", "\"5\"", "null", "true", "9223372036854775808", "-9223372036854775809",
      R"({"job_id":5})", R"({"file_id":5})", R"({"job_id":5,"file_id":"1"})", R"({"job_id":5,"file_id":1.5})",
      R"({"job_id":5,"job_id":6,"file_id":1})", R"({"job_id":5,"file_id":1,"file_id":2})",
      "[5]", "[5,12,1]", "[5,\"12\"]", "[]", "{}",
  };
  for (const char* c : cases) {
    auto id = read_download_id(parse(c));
    ASSERT_FALSE(id.has_value()) << c;
    EXPECT_EQ(id.error(), DOWNLOAD_ID_MISMATCH) << c;
  }
}

TEST(TauriDownloadId, EqualityAndHashCoverVariantAndIds) {
  const auto job7 = TauriDownloadId::job(7);
  const auto file7_0 = TauriDownloadId::file(7, 0);
  EXPECT_NE(job7, file7_0);
  EXPECT_EQ(TauriDownloadId::file(7, 12), TauriDownloadId::file(7, 12));
  EXPECT_NE(TauriDownloadId::file(7, 12), TauriDownloadId::file(7, 13));
  std::unordered_set<TauriDownloadId> set{job7, file7_0, TauriDownloadId::file(7, 12)};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(TauriDownloadId::file(7, 12)));
  EXPECT_EQ(std::hash<TauriDownloadId>{}(TauriDownloadId::job(3)), std::hash<TauriDownloadId>{}(TauriDownloadId::job(3)));
}

TEST(TauriDownloadItem, ReadsObjectsAndArrays) {
  const TauriDownloadItem expected{7, 12, "a/b", " clip.mp4 ", 10, "https://x/y"};
  const char* forms[] = {
      R"({"download_id":7,"job_file_id":12,"path":"a/b","filename":" clip.mp4 ","filesize":10,"url":"https://x/y"})",
      R"({"url":"https://x/y","filesize":10,"filename":" clip.mp4 ","path":"a/b","job_file_id":12,"download_id":7,"unknown":[1,{"a":1,"a":2}]})",
      R"([7,12,"a/b"," clip.mp4 ",10,"https://x/y"])",
  };
  for (const char* form : forms) {
    auto item = read_download_item(parse(form));
    ASSERT_TRUE(item.has_value()) << form << ": " << item.error();
    EXPECT_EQ(*item, expected) << form;
  }
  auto max = read_download_item(parse(R"([1,2,"","",18446744073709551615,"hop:x"])"));
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(max->filesize, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(to_json(expected).dump(),
            R"({"download_id":7,"job_file_id":12,"path":"a/b","filename":" clip.mp4 ","filesize":10,"url":"https://x/y"})");
}

TEST(TauriDownloadItem, ReaderErrorsNameWhatIsWrong) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"download_id":7,"job_file_id":12,"path":"","filename":"","url":""})", "missing field `filesize`"},
      {R"({"download_id":7,"download_id":8,"job_file_id":12,"path":"","filename":"","filesize":1,"url":""})",
       "duplicate field `download_id`"},
      // The first bad member in the document is the one named, not the first in key order.
      {R"({"url":1,"download_id":"7","job_file_id":12,"path":"","filename":"","filesize":1})",
       "invalid type: integer `1`, expected a string"},
      {R"({"url":"","url":"","download_id":"7","job_file_id":12,"path":"","filename":"","filesize":1})",
       "duplicate field `url`"},
      {R"({"download_id":7,"job_file_id":12,"path":"","filename":"","filesize":-1,"url":""})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"download_id":7,"job_file_id":12,"path":"","filename":"","filesize":1.5,"url":""})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"download_id":"7","job_file_id":12,"path":"","filename":"","filesize":1,"url":""})",
       "invalid type: string \"7\", expected i64"},
      {R"({"download_id":9223372036854775808,"job_file_id":12,"path":"","filename":"","filesize":1,"url":""})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"download_id":7,"job_file_id":12,"path":3,"filename":"","filesize":1,"url":""})",
       "invalid type: integer `3`, expected a string"},
      {R"([7,12,"","",1])", "invalid length 5, expected struct TauriDownloadItem with 6 elements"},
      {R"([])", "invalid length 0, expected struct TauriDownloadItem with 6 elements"},
      {R"([7,12,"","",1,"",0])", "invalid length 7, expected fewer elements in array"},
      {R"("item")", "invalid type: string \"item\", expected struct TauriDownloadItem"},
      {"null", "invalid type: null, expected struct TauriDownloadItem"},
      {"42", "invalid type: integer `42`, expected struct TauriDownloadItem"},
  };
  for (const auto& c : cases) {
    auto item = read_download_item(parse(c.json));
    ASSERT_FALSE(item.has_value()) << c.json;
    EXPECT_EQ(item.error(), c.error) << c.json;
  }
  auto list = read_download_items(parse(R"({"a":1})"));
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error(), "invalid type: map, expected a sequence");
  auto nested = read_download_items(parse(R"([[1,2,"","",0,""],[1]])"));
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error(), "invalid length 1, expected struct TauriDownloadItem with 6 elements");
}

TEST(ProgressRecords, WriteKeysInOrderAndDoublesInShortestForm) {
  DownloadFileProgress file{TauriDownloadId::file(7, 12), 12, 300, 100.0, 300, 1.5};
  EXPECT_EQ(to_json(file).dump(),
            R"({"download_id":{"job_id":7,"file_id":12},"job_file_id":12,"filesize":300,"percentage":100.0,"transferred":300,"transfer_rate":1.5})");
  file.percentage = std::nan("");
  file.transfer_rate = std::numeric_limits<double>::infinity();
  EXPECT_EQ(to_json(file).dump(),
            R"({"download_id":{"job_id":7,"file_id":12},"job_file_id":12,"filesize":300,"percentage":null,"transferred":300,"transfer_rate":null})");

  DownloadJobProgress job{TauriDownloadId::job(-7), 3, 1, 100.0 * 1 / 3, 42};
  EXPECT_EQ(to_json(job).dump(),
            R"({"download_id":-7,"total_files_count":3,"downloaded_files_count":1,"percentage":33.333333333333336,"total_files_size":42})");
}

TEST(HopStatusRecords, StatesHaveTheirWrittenForms) {
  struct Case {
    DownloadState state;
    const char* written;
  } cases[] = {
      {DownloadStateWaiting{}, R"("Waiting")"},
      {DownloadStateStarted{}, R"("Started")"},
      {DownloadStateRetry{1, 3, 1, "Connection interrupted"},
       R"({"Retry":{"attempt":1,"limit":3,"delay_secs":1,"reason":"Connection interrupted"}})"},
      {DownloadStateFailed{"The downloaded file could not be verified."},
       R"({"Failed":"The downloaded file could not be verified."})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(c.state).dump(), c.written);
  HopStatus status{TauriDownloadId::file(7, 12), 12, DownloadStateStarted{}};
  EXPECT_EQ(to_json(status).dump(), R"({"download_id":{"job_id":7,"file_id":12},"job_file_id":12,"state":"Started"})");
  EXPECT_EQ(to_json(DownloadFileStatus{true, 10}).dump(), R"({"exists":true,"size":10})");
}

}  // namespace
}  // namespace app_downloader
