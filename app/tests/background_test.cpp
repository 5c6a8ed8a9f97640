/*
 * Runs the tray, the hiding of the main window and the notices over a fake backend that keeps a
 * record of what a desktop would show. A user action on the backend answers with something to wait
 * for, and the tests wait for it before they look at the result. The notice about the tray hangs
 * on a marker file in the temporary data folder, so several tests prepare, remove or block that
 * file between two closes.
 */
#include "background.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "desktop/testing/fake_backend.hpp"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using desktop::testing::FakeApp;
using desktop::testing::wait_for;

// Also names the application's folder under XDG_DATA_HOME, where the marker lies.
constexpr const char* IDENTIFIER = "com.kelvoran.test";

desktop::Context test_context() {
  desktop::Context context;
  context.config.product_name = "Kelvoran";
  context.config.identifier = IDENTIFIER;
  context.package.name = "kelvoran";
  context.package.version = "0.2.0";
  return context;
}

// An application with the main window, the tray and the window-event handler, over the fake
// backend, with its local data in a temporary folder.
class BackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvoran-background-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    // Has to come before the application is built, so the marker never lands in the user's own
    // data folder.
    ASSERT_EQ(setenv("XDG_DATA_HOME", home_.c_str(), 1), 0);

    desktop::Builder builder;
    builder
        .setup([](const desktop::AppHandle& app) -> std::expected<void, std::string> {
          desktop::WindowConfig window;
          window.label = "main";
          window.title = "Kelvoran";
          auto created = app.create_window(window);
          // Without its window the set-up fails, and no tray is built.
          if (!created) return std::unexpected(created.error());
          return build_tray(app);
        })
        .on_window_event(handle_window_event);
    app_.emplace(std::move(builder), test_context());
  }
  void TearDown() override {
    app_.reset();
    fs::remove_all(home_);
  }

  desktop::testing::FakeBackend& backend() { return app_->backend(); }
  desktop::AppHandle handle() { return app_->handle(); }
  fs::path marker() const { return home_ / IDENTIFIER / "told-about-the-tray"; }
  // Finds the status line by its item id, not its place in the menu. A missing item gives a text
  // that equals neither status, so the comparison fails visibly.
  std::string status_text() {
    for (const auto& item : backend().tray_menu()) {
      if (item.id == "said") return item.text;
    }
    return "(no status item)";
  }
  std::size_t notices() { return backend().notifications().size(); }
  // A window that is gone makes value() throw, so a closed window cannot pass for a hidden one.
  bool main_visible() { return backend().window("main").value().visible; }

  fs::path home_;
  std::optional<FakeApp> app_;
};

TEST_F(BackgroundTest, TrayHasTheStatusLineAndTwoItems) {
  ASSERT_TRUE(backend().has_tray());
  const auto items = backend().tray_menu();
  // Status line, separator, "show" and "quit", in this order.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].id, "said");
  EXPECT_EQ(items[0].text, "Nothing runs in the background now.");
  // The status line is a label and cannot be clicked.
  EXPECT_FALSE(items[0].enabled);
  EXPECT_TRUE(items[1].separator);
  EXPECT_EQ(items[2].id, "show");
  EXPECT_EQ(items[2].text, "Show Kelvoran");
  EXPECT_TRUE(items[2].enabled);
  EXPECT_EQ(items[3].id, "quit");
  EXPECT_EQ(items[3].text, "Quit Kelvoran");
  EXPECT_TRUE(items[3].enabled);

  const auto settings = backend().tray_settings().value();
  EXPECT_EQ(settings.tooltip, "Kelvoran");
  EXPECT_TRUE(settings.menu_on_left_click);
  EXPECT_EQ(settings.icon.width, 32u);
  EXPECT_EQ(settings.icon.height, 32u);
  // 32 * 32 pixels of four bytes each are 4096 bytes.
  EXPECT_EQ(settings.icon.pixels.size(), 4096u);
  EXPECT_NE(handle().try_state<AppTray>(), nullptr);
}

TEST_F(BackgroundTest, StatusLineFollowsOverlappingWork) {
  // The three escaped bytes are the UTF-8 form of a single ellipsis character.
  EXPECT_EQ(std::string(STATUS_BUSY), "Downloading files\xE2\x80\xA6");
  // The size counts bytes: 17 for "Downloading files" and 3 for the ellipsis.
  EXPECT_EQ(STATUS_BUSY.size(), 20u);
  EXPECT_EQ(STATUS_IDLE.size(), 35u);
  {
    // Held in an optional so that it can end while the second guard is still alive.
    std::optional<BackgroundWorkGuard> first(begin_background_work(handle()));
    EXPECT_EQ(status_text(), STATUS_BUSY);
    {
      BackgroundWorkGuard second = begin_background_work(handle());
      EXPECT_EQ(status_text(), STATUS_BUSY);
      first.reset();
      EXPECT_EQ(status_text(), STATUS_BUSY);  // the second still runs
      // A moved guard ends the work once, when its new owner lets go.
      BackgroundWorkGuard moved = std::move(second);
      EXPECT_EQ(status_text(), STATUS_BUSY);
    }
    // Both the new owner and the emptied `second` are destroyed at the brace above, yet the work
    // may be counted down only once.
    EXPECT_EQ(status_text(), STATUS_IDLE);
  }
  // A guard that counted down twice, or not at all, would leave something other than 0.
  EXPECT_EQ(handle().state<AppTray>().running->load(), 0u);
}

TEST_F(BackgroundTest, CloseHidesAndTellsOnceUntilTheMarkerGoes) {
  ASSERT_TRUE(main_visible());
  auto closed = backend().user_close("main");
  EXPECT_TRUE(wait_for(closed));  // the close was turned into a hide
  EXPECT_FALSE(main_visible());
  ASSERT_EQ(notices(), 1u);
  EXPECT_EQ(backend().notifications()[0].title, "Kelvoran is still running");
  EXPECT_EQ(backend().notifications()[0].body, "Open it or quit it from its icon in the tray.");
  EXPECT_TRUE(fs::is_regular_file(marker()));
  // The marker is empty: its being there is the whole message.
  EXPECT_EQ(fs::file_size(marker()), 0u);

  auto shown = backend().click_tray_item("show");
  wait_for(shown);
  EXPECT_TRUE(main_visible());
  auto closed_again = backend().user_close("main");
  EXPECT_TRUE(wait_for(closed_again));
  EXPECT_FALSE(main_visible());
  // The marker from the first close keeps the second one silent.
  EXPECT_EQ(notices(), 1u);

  // Removing the file brings the notice back within the same run, so the file decides and not a
  // flag in memory.
  fs::remove(marker());
  auto shown_again = backend().click_tray_item("show");
  wait_for(shown_again);
  auto closed_third = backend().user_close("main");
  EXPECT_TRUE(wait_for(closed_third));
  EXPECT_EQ(notices(), 2u);
  EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(BackgroundTest, MarkerFolderOrLinkMeansNeverTold) {
  // Creates the application's data folder as well, with a folder in the marker's place.
  fs::create_directories(marker());
  auto closed = backend().user_close("main");
  EXPECT_TRUE(wait_for(closed));
  EXPECT_FALSE(main_visible());
  EXPECT_EQ(notices(), 0u);
  EXPECT_TRUE(fs::is_directory(marker()));

  // A link is an entry too, even one that points nowhere; nothing is written through it.
  fs::remove(marker());
  // A check that follows links would report this entry as missing, so the link itself has to be
  // looked at.
  fs::create_symlink(home_ / "elsewhere", marker());
  auto shown = backend().click_tray_item("show");
  wait_for(shown);
  auto closed_again = backend().user_close("main");
  EXPECT_TRUE(wait_for(closed_again));
  EXPECT_EQ(notices(), 0u);
  // Writing the marker through the link would have created this file.
  EXPECT_FALSE(fs::exists(home_ / "elsewhere"));
}

TEST_F(BackgroundTest, UnwritableMarkerMeansNoNoticeAndATryNextTime) {
  // The local data folder is a file: the marker cannot be written, so no notice, and the next
  // hide tries again.
  fs::remove_all(home_ / IDENTIFIER);
  // With a plain file in the folder's place, the marker's path cannot exist.
  std::ofstream(home_ / IDENTIFIER) << "in the way";
  auto closed = backend().user_close("main");
  EXPECT_TRUE(wait_for(closed));
  EXPECT_FALSE(main_visible());
  EXPECT_EQ(notices(), 0u);

  // Once the obstacle is gone, the next hide can write the marker, and only then is the user told.
  fs::remove(home_ / IDENTIFIER);
  auto shown = backend().click_tray_item("show");
  wait_for(shown);
  auto closed_again = backend().user_close("main");
  EXPECT_TRUE(wait_for(closed_again));
  EXPECT_EQ(notices(), 1u);
}

TEST_F(BackgroundTest, MinimiseHidesAndShowRestoresAndFocuses) {
  auto minimized = backend().user_minimize("main");
  wait_for(minimized);
  auto window = backend().window("main").value();
  EXPECT_FALSE(window.visible);
  // Minimising counts as hiding, with the same notice as a close.
  EXPECT_EQ(notices(), 1u);

  auto shown = backend().click_tray_item("show");
  wait_for(shown);
  window = backend().window("main").value();
  EXPECT_TRUE(window.visible);
  // Showing has to undo the minimised state too, or the window would come back as an icon.
  EXPECT_FALSE(window.minimized);
  EXPECT_TRUE(window.focused);

  // A resize that is not a minimise changes nothing.
  auto resized = backend().send_window_event("main", desktop::WindowEvent::resized(1000, 700));
  wait_for(resized);
  EXPECT_TRUE(backend().window("main").value().visible);
}

TEST_F(BackgroundTest, OtherWindowsAndOtherItemsAreLeftAlone) {
  desktop::WindowConfig other;
  other.label = "other";
  // The window is created on the application's main thread. A failed ASSERT in the lambda leaves
  // only the lambda, not the test.
  backend().run_on_main([&] { ASSERT_TRUE(handle().create_window(other)); });
  auto closed = backend().user_close("other");
  // False means that the close was not held back; only the main window hides instead of closing.
  EXPECT_FALSE(wait_for(closed));
  EXPECT_EQ(notices(), 0u);

  // The status item's id belongs to no action, so a click on it must neither quit nor hide
  // anything.
  auto unknown = backend().click_tray_item("said");
  wait_for(unknown);
  EXPECT_TRUE(app_->running());
  EXPECT_TRUE(main_visible());
}

TEST_F(BackgroundTest, QuitEndsWithZeroWhileWorkRuns) {
  // Kept on the heap so that the test decides when the work ends, here after the application has.
  auto work = std::make_unique<BackgroundWorkGuard>(begin_background_work(handle()));
  auto quit = backend().click_tray_item("quit");
  wait_for(quit);
  EXPECT_EQ(app_->wait_for_exit(), 0);
  // Letting go of the guard has to work even after the event loop has ended.
  work.reset();
}

TEST_F(BackgroundTest, NotifiesUnlessTheMainWindowIsVisibleAndFocused) {
  auto focus = backend().user_focus("main", true);
  wait_for(focus);
  notify_unless_focused(handle(), "Download complete", "focused");
  // The user is looking at the window, so the notice is dropped.
  EXPECT_EQ(notices(), 0u);

  auto unfocus = backend().user_focus("main", false);
  wait_for(unfocus);
  notify_unless_focused(handle(), "Download complete", "unfocused");
  EXPECT_EQ(notices(), 1u);

  auto refocus = backend().user_focus("main", true);
  wait_for(refocus);
  auto hidden = backend().send_window_event("main", desktop::WindowEvent::close_requested());
  wait_for(hidden);
  const auto before = notices();  // the hide's own notice
  notify_unless_focused(handle(), "Download complete", "hidden");
  // The unfocused call and the hide gave one notice each, so `before` is 2 and this is the third.
  EXPECT_EQ(notices(), before + 1);

  // A window that cannot be asked counts as not looking.
  auto shown = backend().click_tray_item("show");
  wait_for(shown);
  // From here on questions to the window fail, although it was just shown; doubt is settled in
  // favour of telling the user.
  backend().fail_window_calls(true);
  notify_unless_focused(handle(), "Download interrupted", "unknown");
  EXPECT_EQ(notices(), before + 2);
  EXPECT_EQ(backend().notifications().back().body, "unknown");
  backend().fail_window_calls(false);
}

TEST_F(BackgroundTest, EachWindowHidesIntoItsOwnApplication) {
  // A second application in the same process, built after this one, with a tray of its own.
  desktop::Builder builder;
  builder
      .setup([](const desktop::AppHandle& app) -> std::expected<void, std::string> {
        desktop::WindowConfig window;
        window.label = "main";
        window.title = "Kelvoran";
        auto created = app.create_window(window);
        if (!created) return std::unexpected(created.error());
        return build_tray(app);
      })
      .on_window_event(handle_window_event);
  auto context = test_context();
  // A different identifier gives the second application its own data folder under the same
  // XDG_DATA_HOME.
  context.config.identifier = "com.kelvoran.other";
  // Built last on purpose: a handler that remembered one application for the whole process would
  // act on this one.
  FakeApp other(std::move(builder), std::move(context));

  auto hidden = backend().send_window_event("main", desktop::WindowEvent::close_requested());
  wait_for(hidden);
  EXPECT_FALSE(main_visible());
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_EQ(notices(), 1u);
  // The event went to the first application, so the second has no marker, no notice and a window
  // that still shows.
  EXPECT_FALSE(fs::exists(home_ / "com.kelvoran.other" / "told-about-the-tray"));
  EXPECT_TRUE(other.backend().notifications().empty());
  EXPECT_TRUE(other.backend().window("main").value().visible);
}

}  // namespace
}  // namespace kelvoran
