// ctest-labels: tsan
#include "app_downloader/download_events.hpp"

#include <gtest/gtest.h>

#include "download_test_support.hpp"

namespace app_downloader {
namespace {

using testing::TestDownloader;

TEST(DownloadEvents, FinishEventsCompleteTheRecordAndGoOutUnderBothNames) {
  TestDownloader app;
  DownloadFileProgress file{.download_id = TauriDownloadId::file(5, 12), .job_file_id = 12,
                            .filesize = 1000, .percentage = 99.5, .transferred = 995,
                            .transfer_rate = 2.5};
  emit_file_finished(app.context(), file);
  EXPECT_EQ(file.percentage, 100.0);
  EXPECT_EQ(file.transferred, 1000u);

  DownloadJobProgress job{.download_id = TauriDownloadId::job(-7), .total_files_count = 3,
                          .downloaded_files_count = 2, .percentage = 66.6, .total_files_size = 30};
  emit_job_finished(app.context(), job);
  EXPECT_EQ(job.percentage, 100.0);

  const Json file_payload = Json::parse(
      R"({"download_id":{"job_id":5,"file_id":12},"job_file_id":12,"filesize":1000,"percentage":100.0,"transferred":1000,"transfer_rate":2.5})");
  const Json job_payload = Json::parse(
      R"({"download_id":-7,"total_files_count":3,"downloaded_files_count":2,"percentage":100.0,"total_files_size":30})");
  const auto events = app.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].name, "DOWNLOAD_JOB_FILE_FINISHED_file-5-12");
  EXPECT_EQ(events[1].name, "DOWNLOAD_JOB_FILE_FINISHED");
  EXPECT_EQ(events[2].name, "DOWNLOAD_JOB_FINISHED_-7");
  EXPECT_EQ(events[3].name, "DOWNLOAD_JOB_FINISHED");
  // The text is what reaches the page: keys in field order, not sorted.
  EXPECT_EQ(events[0].payload.dump(), file_payload.dump());
  EXPECT_EQ(events[0].payload, file_payload);
  EXPECT_EQ(events[1].payload, file_payload);
  EXPECT_EQ(events[2].payload, job_payload);
  EXPECT_EQ(events[3].payload, job_payload);
}

TEST(DownloadEvents, ProgressKeepsTheRecordAndHopStatusHasNoSuffix) {
  TestDownloader app;
  DownloadJobProgress job{.download_id = TauriDownloadId::job(-7), .total_files_count = 2,
                          .percentage = 50.0};
  emit_job_progress(app.context(), job);
  DownloadFileProgress file{.download_id = TauriDownloadId::file(5, -3), .job_file_id = -3,
                            .filesize = 0, .percentage = 0.0};
  emit_file_progress(app.context(), file);
  HopStatus status{.download_id = TauriDownloadId::file(5, -3), .job_file_id = -3,
                   .state = DownloadStateRetry{1, 3, 1, "Connection interrupted"}};
  emit_hop_status(app.context(), status);
  EXPECT_EQ(job.percentage, 50.0);
  EXPECT_EQ(file.transferred, 0u);

  EXPECT_EQ(app.event_names(),
            (std::vector<std::string>{"DOWNLOAD_JOB_PROGRESS_-7", "DOWNLOAD_JOB_PROGRESS",
                                      "DOWNLOAD_JOB_FILE_PROGRESS_render-5-3",
                                      "DOWNLOAD_JOB_FILE_PROGRESS", "DOWNLOAD_HOP_STATUS"}));
  EXPECT_EQ(app.events().back().payload,
            Json::parse(R"({"download_id":{"job_id":5,"file_id":-3},"job_file_id":-3,"state":{"Retry":{"attempt":1,"limit":3,"delay_secs":1,"reason":"Connection interrupted"}}})"));
}

}  // namespace
}  // namespace app_downloader
