// ctest-labels: tsan
#include "updater/installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kelvoran::updater {
namespace {

namespace fs = std::filesystem;

// Gives each test a new directory and deletes it with its contents afterwards. As nothing else
// writes there, counting the entries of dir_ shows whether replace_executable left files behind.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvoran-install-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in the buffer, so the final name is read back from
    // the same string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

  fs::path dir_;
};

TEST_F(InstallerTest, ReplacesTheProgramInOneStep) {
  const fs::path program = dir_ / "kelvoran";
  write(program, "old program");
  // A mode unlike the common 0755, so the check below shows that it was taken over from the old
  // file.
  ASSERT_EQ(::chmod(program.c_str(), 0750), 0);
  // A process still running the old program keeps reading the old file.
  const int old_fd = ::open(program.c_str(), O_RDONLY);
  ASSERT_GE(old_fd, 0);

  ASSERT_TRUE(replace_executable(program, bytes("new program")));

  EXPECT_EQ(read(program), "new program");
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  char buffer[32] = {};
  // The descriptor still refers to the old file, so it yields the 11 bytes of "old program". Had
  // the new bytes been written into the same file, they would show up here.
  EXPECT_EQ(::pread(old_fd, buffer, sizeof buffer, 0), 11);
  EXPECT_STREQ(buffer, "old program");
  ::close(old_fd);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(InstallerTest, MakesANewFileExecutableAndRunsIt) {
  const fs::path program = dir_ / "tool";
  write(program, "plain data");
  // Mode 0600 has no execute bit, so the bit found afterwards must come from replace_executable.
  ASSERT_EQ(::chmod(program.c_str(), 0600), 0);
  ASSERT_TRUE(replace_executable(program, bytes("#!/bin/sh\nexit 7\n")));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child either becomes the script or leaves with 99. It uses _exit so that the exit handlers
  // inherited from the test process do not run twice.
  if (child == 0) {
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(InstallerTest, FailuresLeaveTheProgramAlone) {
  const auto missing_folder = replace_executable(dir_ / "no-such-folder" / "kelvoran", bytes("x"));
  ASSERT_FALSE(missing_folder);
  EXPECT_TRUE(missing_folder.error().starts_with("cannot write beside the program")) << missing_folder.error();

  EXPECT_FALSE(replace_executable("relative/kelvoran", bytes("x")));

  // A folder where the program should be cannot be replaced by a file.
  fs::create_directory(dir_ / "kelvoran");
  // The file inside makes the folder non-empty and shows afterwards that its contents were not
  // touched.
  write(dir_ / "kelvoran" / "inside", "kept");
  const auto over_folder = replace_executable(dir_ / "kelvoran", bytes("x"));
  ASSERT_FALSE(over_folder);
  EXPECT_TRUE(over_folder.error().starts_with("cannot replace the program")) << over_folder.error();
  EXPECT_EQ(read(dir_ / "kelvoran" / "inside"), "kept");
  // The one entry is the folder itself: whatever was written beside it must be gone after a
  // failure too.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kelvoran::updater
