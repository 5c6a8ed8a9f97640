#include "command_table.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <desktop/application.hpp>
#include <desktop/autostart.hpp>
#include <desktop/testing/fake_backend.hpp>
#include <gtest/gtest.h>

#include "api_target.hpp"
#include "app_autostart.hpp"
#include "app_data.hpp"

namespace {

namespace fs = std::filesystem;
using desktop::Json;
using desktop::Reply;
using desktop::testing::FakeApp;

// The command table on a fake desktop, with the managed state that setup would store.
class CommandTable : public ::testing::Test {
 protected:
  static desktop::Context context() {
    desktop::Context context;
    context.config.product_name = "Kelvoran";
    context.config.identifier = "com.kelvoran.commandtabletest";
    return context;
  }

  static desktop::Builder builder() {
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

  FakeApp app{builder(), context()};
};

TEST_F(CommandTable, ApiUrlAnswersTheBuildsOriginEveryTime) {
  for (int i = 0; i < 2; ++i) {
    Reply reply = app.invoke("api_url");
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value, std::string(kelvoran::PRODUCTION_API_ORIGIN));
  }
}

TEST_F(CommandTable, RefusesNamesThatAreNotExactlyACommand) {
  for (const char* name : {"foo", "API_URL", "Api_Url", "api_url ", " api_url", "apiUrl",
                           "download_videos2", ""}) {
    Reply reply = app.invoke(name);
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.value, "Command " + std::string(name) + " not found") << name;
  }
}

TEST_F(CommandTable, KnowsAllElevenCommands) {
  for (const char* name : {"api_url", "fetch_update", "install_update", "restart_update",
                           "download_video", "download_videos", "cancel_download",
                           "app_autostart_set", "app_autostart_read", "open_hub_in_browser",
                           "download_file_status"}) {
    Reply reply = app.invoke(name, Json::object());
    EXPECT_NE(reply.value, "Command " + std::string(name) + " not found") << name;
  }
}

const Json VALID_ITEM = {{"download_id", 7},      {"job_file_id", 12}, {"path", "Show"},
                         {"filename", "a.mkv"},   {"filesize", 10},    {"url", "https://x.test/a"}};

TEST_F(CommandTable, AnArgumentThatCannotBeReadRejectsTheCallNamingKeyAndCommand) {
  struct Case {
    const char* command;
    Json args;
    const char* key;  // the first argument, in reading order, that fails
  };
  const Json id = 7;
  const Case cases[] = {
      {"app_autostart_set", Json::object(), "on"},
      {"app_autostart_set", {{"on", "yes"}}, "on"},
      {"app_autostart_set", {{"on", 1}}, "on"},
      {"app_autostart_set", {{"on", nullptr}}, "on"},
      {"install_update", Json::object(), "onEvent"},
      {"download_video", Json::object(), "item"},
      {"download_video", {{"downloadPath", "/tmp"}}, "item"},
      {"download_video", {{"item", VALID_ITEM}}, "downloadPath"},
      {"download_video", {{"item", VALID_ITEM}, {"downloadPath", 5}}, "downloadPath"},
      {"download_videos", Json::object(), "downloadId"},
      {"download_videos", {{"downloadId", "7"}}, "downloadId"},
      {"download_videos", {{"downloadId", id}}, "items"},
      {"download_videos", {{"downloadId", id}, {"items", {VALID_ITEM}}}, "totalFilesSize"},
      {"download_videos",
       {{"downloadId", id}, {"items", {VALID_ITEM}}, {"totalFilesSize", "10"}},
       "totalFilesSize"},
      {"download_videos",
       {{"downloadId", id}, {"items", {VALID_ITEM}}, {"totalFilesSize", 1.5}},
       "totalFilesSize"},
      {"download_videos",
       {{"downloadId", id}, {"items", {VALID_ITEM}}, {"totalFilesSize", 10}},
       "downloadPath"},
      {"download_videos",
       {{"downloadId", id},
        {"items", {VALID_ITEM}},
        {"totalFilesSize", 10},
        {"downloadPath", "/tmp"},
        {"hopSession", 5}},
       "hopSession"},
      {"cancel_download", Json::object(), "downloadId"},
      {"cancel_download", {{"downloadId", {{"job_id", 1}}}}, "downloadId"},
      {"download_file_status", Json::object(), "path"},
      {"download_file_status", {{"path", 3}}, "path"},
  };
  for (const auto& c : cases) {
    Reply reply = app.invoke(c.command, c.args);
    ASSERT_FALSE(reply.ok) << c.command << " " << c.args.dump();
    ASSERT_TRUE(reply.value.is_string());
    auto text = reply.value.get<std::string>();
    EXPECT_NE(text.find("`" + std::string(c.key) + "`"), std::string::npos) << text;
    EXPECT_NE(text.find("`" + std::string(c.command) + "`"), std::string::npos) << text;
  }
}

TEST(CommandTableAutostart, RefusedSwitchLeavesTheRegistrationAlone) {
  // A registration that a valid switch does change, in a configuration folder of the test's.
  std::string pattern = (fs::temp_directory_path() / "kelvoran-command-autostart-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path home = pattern;
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", home.c_str(), 1), 0);
  desktop::Builder builder;
  builder.invoke_handler(kelvoran::invoke_handler)
      .setup([](const desktop::AppHandle& app) -> std::expected<void, std::string> {
        return kelvoran::register_autostart(app);
      });
  desktop::Context context;
  context.config.identifier = "com.kelvoran.commandtabletest";
  FakeApp app(std::move(builder), std::move(context));
  const fs::path entry = home / "autostart" / "com.kelvoran.commandtabletest.desktop";
  const auto contents = [&entry] {
    std::ifstream in(entry);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };

  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "registered" : "not registered");
    Reply switched = app.invoke("app_autostart_set", {{"on", on}});
    ASSERT_TRUE(switched.ok) << switched.value.dump();
    ASSERT_EQ(fs::exists(entry), on);
    const std::string before = on ? contents() : "";
    // Each refused call would switch the registration if it were read as a wish.
    for (const Json& args : {Json{{"on", on ? "" : "yes"}}, Json{{"on", on ? 0 : 1}}, Json::object()}) {
      Reply refused = app.invoke("app_autostart_set", args);
      EXPECT_FALSE(refused.ok) << args.dump();
      EXPECT_EQ(fs::exists(entry), on) << args.dump();
    }
    if (on) {
      EXPECT_EQ(contents(), before);
    }
  }
  fs::remove_all(home);
}

TEST_F(CommandTable, DownloadFileStatusAnswersAtOnceFromTheFile) {
  auto dir = fs::temp_directory_path() / ("kelvoran-command-table-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "saved.bin") << "12345";

  Reply saved = app.invoke("download_file_status", {{"path", (dir / "saved.bin").string()}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  EXPECT_EQ(saved.value, (Json{{"exists", true}, {"size", 5}}));

  Reply missing = app.invoke("download_file_status", {{"path", (dir / "missing.bin").string()}});
  ASSERT_TRUE(missing.ok) << missing.value.dump();
  EXPECT_EQ(missing.value, (Json{{"exists", false}, {"size", 0}}));
  fs::remove_all(dir);
}

}  // namespace
