#include "app_downloader/hop_file_progress.hpp"

#include <gtest/gtest.h>

namespace app_downloader {
namespace {

using namespace std::chrono_literals;

const TauriDownloadItem ITEM{.download_id = 7, .job_file_id = 12, .path = "", .filename = "a.bin",
                             .filesize = 20u << 20, .url = "hop:x"};

TEST(HopFileProgress, CarriesTheJobsIdAndRatesFromTheSecondReport) {
  auto file = HopFileProgress::start(TauriDownloadId::file(7, 12), ITEM);
  EXPECT_EQ(file.record.download_id, TauriDownloadId::file(7, 12));
  EXPECT_EQ(file.record.filesize, 20u << 20);

  const runtime::Clock::time_point t0{1000s};
  file.bytes_done(0, t0);
  EXPECT_EQ(file.record.transfer_rate, 0.0);
  EXPECT_EQ(file.record.percentage, 0.0);

  file.bytes_done(8u << 20, t0 + 2s);
  EXPECT_EQ(file.record.transfer_rate, 4.0);
  EXPECT_EQ(file.record.transferred, 8u << 20);
  EXPECT_EQ(file.record.percentage, 40.0);

  // Half a millisecond later: rated over one millisecond.
  file.bytes_done((8u << 20) + (1u << 20), t0 + 2s + 500us);
  EXPECT_EQ(file.record.transfer_rate, 1000.0);
}

TEST(HopFileProgress, WithoutASizeThePercentageStaysZero) {
  TauriDownloadItem unsized = ITEM;
  unsized.filesize = 0;
  auto file = HopFileProgress::start(TauriDownloadId::job(7), unsized);
  file.bytes_done(1234, runtime::Clock::time_point{1s});
  EXPECT_EQ(file.record.percentage, 0.0);
  EXPECT_EQ(file.record.transferred, 1234u);
}

}  // namespace
}  // namespace app_downloader
