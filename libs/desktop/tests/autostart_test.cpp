/*
 * Checks the desktop entry that starts a program at login: how its command line is escaped, and
 * how the entry is written, read back, switched off and removed. The fixture points
 * XDG_CONFIG_HOME at a new temporary folder before each of its tests, so the entry is created
 * there and not in the user's own settings. Most tests go through enable, is_enabled and disable
 * and then look at the file itself; some first put a file or folder in the way to force an error.
 */
#include "desktop/autostart.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using desktop::Autostart;
using testing::HasSubstr;

namespace {

class AutostartTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/autostart-test-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root_;
  // Constructed before SetUp sets the environment, so the entry's path has to be worked out when
  // asked for, not in the constructor.
  Autostart entry_{"org.example.app", "Example", "/opt/Example App/example", {"--hidden"}};
};

TEST(ExecArgument, QuotesAndEscapesByTheDesktopEntryRules) {
  struct Case {
    std::string arg, expected;
  };
  // Two layers of escaping apply: a quoted argument puts a backslash before a quote, backslash,
  // dollar or backtick, and the entry's string rules then double that backslash. A newline gets
  // only the second layer, so it becomes one backslash and "n". An empty argument becomes a pair
  // of quotes, or it would vanish from the command line.
  const Case cases[] = {
      {"/usr/bin/example", "/usr/bin/example"},
      {"--hidden", "--hidden"},
      {"/opt/Example App/example", "\"/opt/Example App/example\""},
      {"", "\"\""},
      {"/a\"b", "\"/a\\\\\"b\""},           // \" inside quotes, then the backslash escaped
      {"/a\\b", "\"/a\\\\\\\\b\""},         // a literal backslash becomes four
      {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
      {"/100%", "/100%%"},                  // field-code escape, no quoting needed
      {"/a b%f", "\"/a b%%f\""},
      {"/it's", "\"/it's\""},
      {"/new\nline", "\"/new\\nline\""},
      {"/a=b,c", "/a=b,c"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::exec_argument(c.arg), c.expected) << c.arg;
}

TEST_F(AutostartTest, EnableReadDisableRoundTrip) {
  EXPECT_EQ(entry_.entry_path(), root_ / "config/autostart/org.example.app.desktop");
  EXPECT_EQ(entry_.is_enabled(), false);

  ASSERT_TRUE(entry_.enable().has_value());
  EXPECT_EQ(entry_.is_enabled(), true);
  std::string text = read(entry_.entry_path());
  EXPECT_THAT(text, testing::StartsWith("[Desktop Entry]\n"));
  EXPECT_THAT(text, HasSubstr("\nType=Application\n"));
  EXPECT_THAT(text, HasSubstr("\nName=Example\n"));
  // Each argument is quoted on its own: the program path has a space and needs quotes, "--hidden"
  // does not.
  EXPECT_THAT(text, HasSubstr("\nExec=\"/opt/Example App/example\" --hidden\n"));
  // The file names a command run at login, so other users must not be able to change it.
  EXPECT_EQ(fs::status(entry_.entry_path()).permissions() & fs::perms::others_write, fs::perms::none);

  // Enabling again rewrites the same entry and leaves no temporary file behind.
  ASSERT_TRUE(entry_.enable().has_value());
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "config/autostart"), {}), 1);

  ASSERT_TRUE(entry_.disable().has_value());
  EXPECT_EQ(entry_.is_enabled(), false);
  EXPECT_TRUE(entry_.disable().has_value()) << "disabling a missing entry is not an error";
}

TEST_F(AutostartTest, AnEntrySwitchedOffBySessionSettingsCountsAsOff) {
  // Either key alone switches the entry off, and spaces around the equals sign are allowed.
  const char* texts[] = {
      "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n",
      "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled = false\n",
  };
  fs::create_directories(root_ / "config/autostart");
  for (const char* t : texts) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // is_enabled reads it.
    std::ofstream(entry_.entry_path()) << t;
    EXPECT_EQ(entry_.is_enabled(), false) << t;
  }
  // The same keys in another group do not count.
  std::ofstream(entry_.entry_path()) << "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n";
  EXPECT_EQ(entry_.is_enabled(), true);
}

TEST_F(AutostartTest, AnUnreadableEntryIsAnError) {
  // Something that exists but cannot be read must give an error, not "off". The folder is empty,
  // yet disable must report failure instead of removing it.
  fs::create_directories(entry_.entry_path());  // a folder where the entry belongs
  auto enabled = entry_.is_enabled();
  ASSERT_FALSE(enabled.has_value());
  EXPECT_THAT(enabled.error(), HasSubstr(entry_.entry_path().string()));

  auto disabled = entry_.disable();
  ASSERT_FALSE(disabled.has_value());
  EXPECT_THAT(disabled.error(), HasSubstr("could not remove"));
}

TEST_F(AutostartTest, EnableFailsWithTheReasonWhenTheFolderCannotBeMade) {
  fs::create_directories(root_ / "config");
  // A plain file stands where the folder should be, so enable cannot create the folder. is_enabled
  // still answers false, because no entry can exist below a file.
  std::ofstream(root_ / "config/autostart") << "not a folder";
  auto result = entry_.enable();
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr((root_ / "config/autostart").string()));
  EXPECT_EQ(entry_.is_enabled(), false);
}

TEST_F(AutostartTest, RelativeProgramPathIsRefused) {
  // A relative path would depend on the working directory at login. The refusal comes before
  // anything is written.
  Autostart relative{"org.example.app", "Example", "bin/example", {}};
  EXPECT_FALSE(relative.enable().has_value());
  EXPECT_FALSE(fs::exists(relative.entry_path()));
}

TEST_F(AutostartTest, FolderFallsBackToHomeWhenConfigHomeIsUnsetOrRelative) {
  ::setenv("HOME", root_.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(desktop::autostart_folder(), root_ / ".config/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // A relative XDG_CONFIG_HOME is treated as if it were unset.
  EXPECT_EQ(desktop::autostart_folder(), root_ / ".config/autostart");
}

TEST_F(AutostartTest, ForThisProgramUsesTheRunningExecutable) {
  auto self = Autostart::for_this_program("org.example.app", "Example", {"--hidden"});
  ASSERT_TRUE(self.has_value());
  ASSERT_TRUE(self->enable().has_value());
  // The expected line goes through exec_argument as well, since the test program's own path may
  // need quoting.
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_THAT(read(self->entry_path()), HasSubstr("\nExec=" + desktop::exec_argument(exe) + " --hidden\n"));
}

}  // namespace
