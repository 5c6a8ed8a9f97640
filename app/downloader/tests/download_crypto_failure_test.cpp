// A HOP download whose cryptography fails inside OpenSSL still answers the page and tells the
// user, instead of ending without a word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include <boost/asio/use_future.hpp>

#include "app_downloader/download_commands.hpp"
#include "download_test_support.hpp"
#include "demo_service/server.hpp"
#include "kelvoran_hop/chunk_crypto.hpp"
#include "runtime/runtime.hpp"

namespace app_downloader {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, std::string>;

TEST(DownloadCryptoFailure, TheCommandAnswersAndTheUserIsTold) {
  const fs::path folder = fs::temp_directory_path() / ("download-crypto-failure-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  demo_service::Server server;
  testing::TestDownloader app;
  app.context().environment.http.extra_ca_file = server.ca_file().string();
  server.accept_token("tok");
  server.add_file({.job_id = 81, .file_id = 3, .name = "h.bin", .size = 5000, .hop = true});
  const TauriDownloadItem item{.download_id = 81, .job_file_id = 3, .path = "", .filename = "h.bin",
                               .filesize = 5000, .url = "hop:" + server.file(81, 3).hop_version};

  kelvoran_hop::testing::fail_crypto(true);
  auto answer = runtime::spawn(download_videos(app.context(), TauriDownloadId::job(81), {item}, 5000,
                                               folder.string(), std::string("tok"), server.origin()),
                               boost::asio::use_future);
  const Result result = testing::get(answer);
  kelvoran_hop::testing::fail_crypto(false);

  EXPECT_EQ(result, std::unexpected(std::string("The downloaded file could not be verified.")));
  ASSERT_EQ(app.notifications().size(), 1u);
  EXPECT_EQ(app.notifications()[0].title, "Download interrupted");
  std::vector<Json> states;
  for (const auto& event : app.events()) {
    if (event.name == "DOWNLOAD_HOP_STATUS") states.push_back(event.payload["state"]);
  }
  EXPECT_EQ(states, (std::vector<Json>{Json("Started"),
                                       Json::parse(R"({"Failed":"The downloaded file could not be verified."})")}));
  EXPECT_FALSE(fs::exists(folder / "h.bin"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace app_downloader
