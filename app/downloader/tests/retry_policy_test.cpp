/*
 * Checks which failures are tried again and how long each wait is. The decision is made from the
 * user's error text alone, so most rows take theirs from the functions that build it, and a
 * reworded sentence that changes the decision shows up here. The delays depend on the attempt's
 * number and the time since the first start.
 */
#include "app_downloader/retry_policy.hpp"

#include <gtest/gtest.h>

#include "app_downloader/http_status.hpp"
#include "app_downloader/transfer_errors.hpp"

namespace app_downloader {
namespace {

using std::chrono::seconds;

// Only for statuses that check_http_status refuses, since error() may not be read from a success.
std::string status_text(long status) { return check_http_status(status).error(); }

TEST(IsRetryableError, FollowsTheKindOfFailure) {
  const std::error_code io = std::make_error_code(std::errc::no_space_on_device);
  const struct {
    std::string text;
    bool retried;
  } cases[] = {
      {send_request_error(std::nullopt, "Connection refused"), true},
      {send_request_error(1024, "Connection reset"), true},
      {status_text(408), true},
      {status_text(429), true},
      {status_text(500), true},
      {status_text(503), true},
      {status_text(599), true},
      {map_stream_error("transfer closed with outstanding read data remaining"), true},
      {status_text(404), false},
      {status_text(403), false},
      {status_text(416), false},
      {status_text(499), false},
      {create_folder_error(io), false},
      {"Download response did not include a filename.", false},
      {map_rename_error(io), false},
      {open_destination_error(true, io), false},
      {open_destination_error(false, io), false},
      {write_file_error(io), false},
      {rename_completed_error(io), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_retryable_error(c.text), c.retried) << c.text;
}

// A matching phrase counts even inside the cause: a destination error is normally final, but
// becomes retryable when its cause contains "HTTP status: 5".
TEST(IsRetryableError, LooksAtTheWholeTextCaseSensitively) {
  EXPECT_TRUE(is_retryable_error(with_cause("Unable to create destination file.", "HTTP status: 5")));
  EXPECT_FALSE(is_retryable_error("failed to send request"));
}

TEST(RetryDelay, StepsThroughTheDelaysWithinTheWindow) {
  const seconds expected[] = {seconds{1},   seconds{10},   seconds{60},   seconds{300},
                              seconds{900}, seconds{1800}, seconds{3600}, seconds{3600}};
  for (std::uint64_t attempt = 1; attempt <= 8; ++attempt) {
    EXPECT_EQ(retry_delay(attempt, seconds{0}), expected[attempt - 1]) << attempt;
  }
}

// The window is 3600 s. Attempt 7 would wait 3600 s, but after 3300 s only 300 s are left; at
// exactly 3600 s there is no further attempt.
TEST(RetryDelay, IsCutToTheRestOfTheWindowAndEndsWithIt) {
  EXPECT_EQ(retry_delay(7, seconds{3300}), seconds{300});
  EXPECT_EQ(retry_delay(1, seconds{3599}), seconds{1});
  EXPECT_EQ(retry_delay(3, std::chrono::milliseconds{3599'500}), std::chrono::milliseconds{500});
  EXPECT_EQ(retry_delay(1, seconds{3600}), std::nullopt);
  EXPECT_EQ(retry_delay(2, seconds{7200}), std::nullopt);
}

}  // namespace
}  // namespace app_downloader
