#include "startup.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <desktop/local_data.hpp>
#include <desktop/single_instance.hpp>
#include <desktop/testing/fake_backend.hpp>
#include <gtest/gtest.h>

#include "api_target.hpp"
#include "app_data.hpp"
#include "build_context.hpp"
#include "context_thread.hpp"

namespace {

using desktop::testing::FakeApp;

const std::array<kelvoran::config::AssetEntry, 1> ENTRIES{{{"/index.html", 0, 4, 4}}};
const std::array<unsigned char, 4> BLOB{1, 2, 3, 4};
const kelvoran::config::AssetTable ASSETS(ENTRIES, BLOB, {});

std::string test_identifier(const std::string& suffix) {
  return "com.kelvoran.startuptest" + std::to_string(getpid()) + suffix;
}

// A context of the real build, under an identifier of this test process alone, so that the
// single-instance listener of one test meets only the starts that test makes.
desktop::Context test_context(const std::string& suffix) {
  auto context = kelvoran::build_context(ASSETS);
  context.config.identifier = test_identifier(suffix);
  return context;
}

// Removes the folders that an application under a test identifier leaves behind.
struct FoldersOf {
  std::string identifier;
  ~FoldersOf() {
    std::error_code ignored;
    std::filesystem::remove_all(desktop::single_instance_folder(identifier), ignored);
    if (auto data = desktop::resolve_local_data_dir(identifier))
      std::filesystem::remove_all(*data, ignored);
  }
};

TEST(MainWindowConfig, IsHiddenOnlyByTheExactWholeArgument) {
  struct Case {
    std::vector<std::string> args;
    bool visible;
  };
  const Case cases[] = {
      {{"kelvoran"}, true},
      {{"kelvoran", "--hidden"}, false},
      {{"kelvoran", "--other", "--hidden"}, false},
      {{"--hidden"}, false},  // the program's own path counts too
      {{"kelvoran", "--HIDDEN"}, true},
      {{"kelvoran", "--Hidden"}, true},
      {{"kelvoran", "--hidden=1"}, true},
      {{"kelvoran", "--hidden "}, true},
      {{"kelvoran", "x--hidden"}, true},
      {{"kelvoran", "-hidden"}, true},
      {{"kelvoran", std::string("--hidden\0", 9)}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kelvoran::main_window_config(c.args).visible, c.visible) << c.args.back();
  }
}

TEST(MainWindowConfig, HasTheMainWindowsSettings) {
  auto config = kelvoran::main_window_config({"kelvoran"});
  EXPECT_EQ(config.label, "main");
  EXPECT_EQ(config.url, "index.html");
  EXPECT_EQ(config.title, "Kelvoran");
  EXPECT_EQ(config.width, 900.0);
  EXPECT_EQ(config.height, 550.0);
  EXPECT_EQ(config.min_width, 900.0);
  EXPECT_EQ(config.min_height, 550.0);
  EXPECT_FALSE(config.fullscreen);
  EXPECT_TRUE(config.resizable);
}

TEST(Startup, SetupStoresTheApiTargetAndCreatesTheHiddenMainWindow) {
  FoldersOf cleanup{test_identifier("a")};
  FakeApp app(kelvoran::assemble_builder(), test_context("a"), {"/usr/bin/kelvoran", "--hidden"});
  ASSERT_TRUE(app.running());
  EXPECT_EQ(app.handle().state<kelvoran::AppData>().api_base_url, kelvoran::PRODUCTION_API_ORIGIN);

  auto window = app.backend().window("main");
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->visible);
  EXPECT_EQ(window->config.title, "Kelvoran");
  EXPECT_EQ(app.backend().window_labels(), std::vector<std::string>{"main"});

  auto reply = app.invoke("api_url");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, std::string(kelvoran::PRODUCTION_API_ORIGIN));
}

TEST(Startup, ASecondStartHandsOverAndBringsTheFirstWindowForward) {
  FoldersOf cleanup{test_identifier("b")};
  FakeApp first(kelvoran::assemble_builder(), test_context("b"), {"kelvoran", "--hidden"});
  ASSERT_FALSE(first.backend().window("main")->visible);

  // Also when the second start asks to be hidden: it passes nothing on. (The real program
  // ends a start that handed over with status 0 at once; here that would end the test.)
  std::atomic<bool> handed_over = false;
  FakeApp second(kelvoran::assemble_builder([&] { handed_over = true; }), test_context("b"),
                 {"kelvoran", "--hidden"});
  EXPECT_TRUE(handed_over);
  EXPECT_TRUE(first.running());

  // The first instance hears of it on its listener thread and shows its window on its main
  // thread; wait for that, bounded.
  for (int i = 0; i < 500 && !first.backend().window("main")->visible; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto window = first.backend().window("main");
  EXPECT_TRUE(window->visible);
  EXPECT_FALSE(window->minimized);
  EXPECT_TRUE(window->focused);
}

TEST(StartupDeathTest, AContextThatCannotBeBuiltEndsTheProcessWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(kelvoran::run_on_context_thread(
                  [] { kelvoran::build_context(ASSETS, {.version_text = "0.2"}); }),
              testing::ExitedWithCode(101),
              "^the generated application context panicked during its creation: malformed "
              "version 0.2\n$");
}

}  // namespace
