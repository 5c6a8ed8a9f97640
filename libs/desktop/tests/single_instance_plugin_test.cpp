/*
 * Starts fake applications with the single-instance plugin and checks what the second start does
 * to itself and to the first. They find each other through a socket below XDG_RUNTIME_DIR, which
 * the fixture points at a fresh folder for each test.
 */
#include "desktop/single_instance_plugin.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "desktop/testing/fake_backend.hpp"

namespace fs = std::filesystem;

namespace desktop {
namespace {

using testing::FakeApp;

Context instance_context() {
  Context context;
  context.config.product_name = "Sample";
  context.config.identifier = "org.example.instance";
  return context;
}

// Atomic because the test thread polls these values while the callback may still be writing them.
struct Seen {
  std::atomic<int> starts{0};
  std::atomic<bool> on_main{false};
};

Builder instance_builder(Seen& seen, SingleInstancePlugin::OnHandedOver on_handed_over = {}) {
  Builder builder;
  builder.plugin(std::make_unique<SingleInstancePlugin>(
      [&seen](const AppHandle& app) {
        // Set before starts is raised, so a test that sees a start also sees the right on_main.
        seen.on_main = app.is_main_thread();
        ++seen.starts;
      },
      std::move(on_handed_over)));
  return builder;
}

class SingleInstancePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/instance-plugin-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(SingleInstancePluginTest, ASecondStartEndsWithZeroAndTheFirstRunsTheCallbackOnItsMainThread) {
  // The pipe is a gate: the child starts its application only after the first one listens, so the
  // roles are fixed.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t second = ::fork();  // before this process starts any thread
  if (second == 0) {
    char byte;
    // Codes 3 and 4 are both failures: 3 means the gate broke, 4 that the constructor returned
    // instead of ending the process.
    if (::read(go[0], &byte, 1) != 1) ::_exit(3);
    Seen unused;
    FakeApp app(instance_builder(unused), instance_context());  // hands over and ends the process
    ::_exit(4);
  }
  Seen seen;
  {
    FakeApp first(instance_builder(seen), instance_context());
    ASSERT_TRUE(fs::exists(root_ / "org.example.instance" / "single-instance.sock"));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    while (seen.starts == 0) std::this_thread::yield();
    EXPECT_EQ(seen.starts, 1);
    EXPECT_TRUE(seen.on_main);
  }
  EXPECT_FALSE(fs::exists(root_ / "org.example.instance" / "single-instance.sock"))
      << "the listener goes away with the application";
  ::close(go[0]);
  ::close(go[1]);
}

TEST_F(SingleInstancePluginTest, HandOverRunsTheGivenActionInsteadOfEnding) {
  // Declared before the application, so it outlives the callback that refers to it.
  Seen seen;
  FakeApp first(instance_builder(seen), instance_context());
  std::atomic<bool> handed_over{false};
  Seen unused;
  FakeApp second(instance_builder(unused, [&] { handed_over = true; }), instance_context());
  // Checked without waiting: the action must have run by the time the constructor returns.
  EXPECT_TRUE(handed_over);
  while (seen.starts == 0) std::this_thread::yield();
}

}  // namespace
}  // namespace desktop
