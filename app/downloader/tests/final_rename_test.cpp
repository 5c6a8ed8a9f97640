#include "app_downloader/final_rename.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace app_downloader {
namespace {

namespace fs = std::filesystem;

unsigned int flags_asked = 0;

// A file system whose renameat2 knows no RENAME_NOREPLACE.
int renameat2_unsupported(int, const char*, int, const char*, unsigned int flags) {
  flags_asked = flags;
  errno = EINVAL;
  return -1;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FinalRenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("final-rename-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::ofstream(folder_ / "clip.mp4.download") << "finished";
  }
  void TearDown() override {
    ::close(fd_);
    fs::remove_all(folder_);
  }

  fs::path folder_;
  int fd_ = -1;
};

TEST_F(FinalRenameTest, WithoutNoReplaceTheFileIsLinkedThenItsPartialNameRemoved) {
  EXPECT_FALSE(rename_no_replace(fd_, "clip.mp4.download", "clip.mp4", renameat2_unsupported));
  EXPECT_EQ(flags_asked, static_cast<unsigned int>(RENAME_NOREPLACE));
  EXPECT_EQ(read(folder_ / "clip.mp4"), "finished");
  EXPECT_FALSE(fs::exists(folder_ / "clip.mp4.download"));
}

TEST_F(FinalRenameTest, AFileThatAppearedUnderTheFinalNameIsNeverReplaced) {
  std::ofstream(folder_ / "clip.mp4") << "someone else's";
  for (const RenameAt2 call : {RenameAt2{nullptr}, RenameAt2{renameat2_unsupported}}) {
    EXPECT_EQ(rename_no_replace(fd_, "clip.mp4.download", "clip.mp4", call), std::errc::file_exists);
    EXPECT_EQ(read(folder_ / "clip.mp4"), "someone else's");
    EXPECT_EQ(read(folder_ / "clip.mp4.download"), "finished");
  }
}

}  // namespace
}  // namespace app_downloader
