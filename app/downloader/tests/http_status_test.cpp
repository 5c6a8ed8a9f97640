#include "app_downloader/http_status.hpp"

#include <gtest/gtest.h>

namespace app_downloader {
namespace {

TEST(CheckHttpStatus, AcceptsEverySuccessCode) {
  for (long status : {200L, 204L, 206L, 299L}) EXPECT_TRUE(check_http_status(status)) << status;
}

TEST(CheckHttpStatus, NamesTheStatusAndItsPhrase) {
  const struct {
    long status;
    const char* text;
  } cases[] = {
      {404, "Failed to download the video. HTTP status: 404 Not Found"},
      {403, "Failed to download the video. HTTP status: 403 Forbidden"},
      {503, "Failed to download the video. HTTP status: 503 Service Unavailable"},
      {416, "Failed to download the video. HTTP status: 416 Range Not Satisfiable"},
      {199, "Failed to download the video. HTTP status: 199 <unknown status code>"},
      {300, "Failed to download the video. HTTP status: 300 Multiple Choices"},
      {599, "Failed to download the video. HTTP status: 599 <unknown status code>"},
      {100, "Failed to download the video. HTTP status: 100 Continue"},
      {0, "Failed to download the video. HTTP status: 0 <unknown status code>"},
  };
  for (const auto& c : cases) {
    const auto result = check_http_status(c.status);
    ASSERT_FALSE(result) << c.status;
    EXPECT_EQ(result.error(), c.text);
  }
}

}  // namespace
}  // namespace app_downloader
