/*
 * Pins the exact wording of the transfer errors. The texts are more than display: the retry
 * decision reads them, so a changed sentence can change which failures are tried again.
 */
#include "app_downloader/transfer_errors.hpp"

#include <gtest/gtest.h>

namespace app_downloader {
namespace {

// Every text is a sentence, a line break and "Error: " with the cause. System errors supply their
// message through std::error_code, network errors pass theirs as text. A start byte selects the
// resume wording, and the flag of open_destination_error selects "open" for appending or "create"
// for a new file.
TEST(TransferErrors, PutTheCauseAfterTheSentence) {
  const auto enoent = std::make_error_code(std::errc::no_such_file_or_directory);
  EXPECT_EQ(send_request_error(std::nullopt, "Couldn't connect to server"),
            "Failed to send request to download the file.\nError: Couldn't connect to server");
  EXPECT_EQ(send_request_error(4096, "Recv failure"),
            "Failed to send resume request from byte 4096.\nError: Recv failure");
  EXPECT_EQ(open_destination_error(true, enoent),
            "Unable to open destination file.\nError: No such file or directory");
  EXPECT_EQ(open_destination_error(false, enoent),
            "Unable to create destination file.\nError: No such file or directory");
  EXPECT_EQ(map_rename_error(enoent),
            "Unable to rename complete download file.\nError: No such file or directory");
  EXPECT_EQ(rename_completed_error(enoent),
            "Unable to rename completed download file.\nError: No such file or directory");
  EXPECT_EQ(map_stream_error("Connection reset"),
            "Error while downloading the file.\nError: Connection reset");
  EXPECT_EQ(create_folder_error(enoent),
            "Unable to create the destination folder.\nError: No such file or directory");
  EXPECT_EQ(write_file_error(enoent), "Error while writing to file.\nError: No such file or directory");
}

}  // namespace
}  // namespace app_downloader
