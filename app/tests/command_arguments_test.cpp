// The download records as command arguments, sent as the page's call text through the desktop
// bridge's reading and the command table: repeated keys are refused and the first bad member
// named is the first the page wrote.
#include "command_arguments.hpp"

#include <desktop/application.hpp>
#include <desktop/testing/fake_backend.hpp>
#include <gtest/gtest.h>

#include "api_target.hpp"
#include "app_data.hpp"
#include "command_table.hpp"

namespace {

using desktop::Reply;

desktop::Builder builder() {
  desktop::Builder builder;
  builder.invoke_handler(kelvoran::invoke_handler)
      .setup([](const desktop::AppHandle& app) -> std::expected<void, std::string> {
        app.manage(kelvoran::AppData{std::string(kelvoran::PRODUCTION_API_ORIGIN)});
        auto window = app.create_window({.label = "main", .title = "Kelvoran"});
        if (!window) return std::unexpected(window.error());
        return {};
      });
  return builder;
}

desktop::Context context() {
  desktop::Context context;
  context.config.product_name = "Kelvoran";
  context.config.identifier = "com.kelvoran.commandargumentstest";
  return context;
}

constexpr const char* ITEM = R"({"download_id":7,"job_file_id":12,"path":"","filename":"a.bin","filesize":10,"url":"https://x.test/a"})";

std::string videos_call(const std::string& download_id, const std::string& items, const char* rest = "") {
  return R"({"cmd":"download_videos","args":{"downloadId":)" + download_id + R"(,"items":)" + items +
         R"(,"totalFilesSize":10,"downloadPath":"/tmp")" + rest + "}}";
}

TEST(CommandArguments, RepeatsAndTheFirstBadMemberReachTheCommandsAsThePageWroteThem) {
  desktop::testing::FakeApp app{builder(), context()};
  const std::string item = ITEM;
  const std::string repeated_id = R"({"job_id":5,"job_id":6,"file_id":1})";
  const std::string mismatch = "data did not match any variant of untagged enum TauriDownloadId";
  struct Case {
    std::string call;
    std::string error;
  };
  const Case cases[] = {
      {videos_call(repeated_id, "[" + item + "]"),
       "invalid args `downloadId` for command `download_videos`: " + mismatch},
      {R"({"cmd":"cancel_download","args":{"downloadId":)" + repeated_id + "}}",
       "invalid args `downloadId` for command `cancel_download`: " + mismatch},
      {R"({"cmd":"download_video","args":{"item":{"download_id":7,"job_file_id":12,"path":"","filename":"a.bin","filename":"b.bin","filesize":10,"url":"https://x.test/a"},"downloadPath":"/tmp"}})",
       "invalid args `item` for command `download_video`: duplicate field `filename`"},
      {videos_call("7", R"([{"url":1,"download_id":"7","job_file_id":12,"path":"","filename":"","filesize":1}])"),
       "invalid args `items` for command `download_videos`: invalid type: integer `1`, expected a string"},
      {videos_call("7", "[" + item + "]", R"(,"downloadPath":"/elsewhere")"),
       "invalid args `downloadPath` for command `download_videos`: duplicate field `downloadPath`"},
  };
  for (const auto& c : cases) {
    Reply reply = app.invoke_text(c.call);
    EXPECT_FALSE(reply.ok) << c.call;
    EXPECT_EQ(reply.value, c.error) << c.call;
  }
  EXPECT_TRUE(app.backend().notifications().empty());
}

}  // namespace
