/*
 * Exercises the start-at-login commands against a real desktop entry in a temporary configuration
 * folder, with a fake application in place of the desktop. The fixture points XDG_CONFIG_HOME at
 * that folder before it builds the application, whose set-up manages the state that the commands
 * reach through the handle. The tests switch through the commands and check both the answers and
 * the file on disk.
 */
#include "app_autostart.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "desktop/testing/fake_backend.hpp"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;

constexpr const char* IDENTIFIER = "com.kelvoran.test";

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvoran-autostart-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so `pattern` holds the real folder
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    // Set before the application exists, so whenever the entry's folder is looked up, it is the
    // temporary one and not the user's own.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", home_.c_str(), 1), 0);

    desktop::Builder builder;
    builder.setup([](const desktop::AppHandle& app) -> std::expected<void, std::string> {
      app.manage(AppAutostart{desktop::Autostart(IDENTIFIER, "Kelvoran", "/opt/kelvoran/kelvoran",
                                                 {AUTOSTART_ARGUMENT})});
      return {};
    });
    desktop::Context context;
    context.config.identifier = IDENTIFIER;
    context.config.product_name = "Kelvoran";
    app_.emplace(std::move(builder), std::move(context));
  }
  void TearDown() override {
    app_.reset();
    fs::remove_all(home_);
  }

  desktop::AppHandle handle() { return app_->handle(); }
  fs::path entry() const { return home_ / "autostart" / (std::string(IDENTIFIER) + ".desktop"); }
  std::string entry_text() const {
    std::ifstream in(entry());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path home_;
  std::optional<desktop::testing::FakeApp> app_;
};

TEST_F(AutostartTest, SwitchesOnAndOffAndReadsBack) {
  EXPECT_EQ(to_json(app_autostart_read(handle())), desktop::Json::parse(R"({"on":false,"refusal":null})"));

  const auto on = app_autostart_set(handle(), true);
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(to_json(*on), desktop::Json::parse(R"({"on":true,"refusal":null})"));
  EXPECT_TRUE(app_autostart_read(handle()).on);
  EXPECT_NE(entry_text().find("Exec=/opt/kelvoran/kelvoran --hidden"), std::string::npos) << entry_text();

  const auto off = app_autostart_set(handle(), false);
  ASSERT_TRUE(off) << off.error();
  EXPECT_FALSE(off->on);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(app_autostart_read(handle()).on);
}

TEST_F(AutostartTest, TheSameWishTouchesNothing) {
  ASSERT_TRUE(app_autostart_set(handle(), true));
  // An entry the user edited stays as it is when the wish is what is registered already.
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Mine\nExec=/opt/kelvoran/kelvoran --hidden\n";
  // The stream above was a temporary, closed at the end of its statement, so the whole text is on
  // disk by now.
  const std::string edited = entry_text();
  const auto again = app_autostart_set(handle(), true);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->on);
  // A rewrite of the entry would show here, because "Name=Mine" would be gone.
  EXPECT_EQ(entry_text(), edited);

  ASSERT_TRUE(app_autostart_set(handle(), false));
  // Switching off without an entry is a success, not a "file not found" error.
  const auto still_off = app_autostart_set(handle(), false);
  ASSERT_TRUE(still_off);
  EXPECT_FALSE(still_off->on);
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(AutostartTest, UnreadableEntryCountsAsOffAndAFailedSwitchSaysWhy) {
  fs::create_directories(entry());  // a folder where the entry belongs cannot be read
  EXPECT_FALSE(app_autostart_read(handle()).on);
  const auto on = app_autostart_set(handle(), true);
  ASSERT_FALSE(on);
  EXPECT_FALSE(on.error().empty());
  // The failed switch must not clear away what stands in its place.
  EXPECT_TRUE(fs::is_directory(entry()));
  EXPECT_FALSE(app_autostart_read(handle()).on);
}

}  // namespace
}  // namespace kelvoran
