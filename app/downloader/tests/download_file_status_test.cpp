#include "app_downloader/download_file_status.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace app_downloader {
namespace {

namespace fs = std::filesystem;

class DownloadFileStatusTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("file-status-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(DownloadFileStatusTest, AnswersForFilesFoldersLinksAndNothing) {
  std::ofstream(at("ten")) << "0123456789";
  fs::create_directory(at("folder"));
  fs::create_symlink(at("ten"), at("link-to-file"));
  fs::create_symlink(at("folder"), at("link-to-folder"));
  fs::create_symlink(at("gone"), at("dangling"));
  const struct {
    std::string path;
    bool exists;
    std::uint64_t size;
  } cases[] = {
      {at("ten"), true, 10},
      {at("missing"), false, 0},
      {at("missing/deeper/file"), false, 0},
      {at("ten/below-a-file"), false, 0},
      {at("link-to-file"), true, 10},
      {at("dangling"), false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    const auto status = download_file_status(c.path);
    ASSERT_TRUE(status) << c.path << ": " << status.error();
    EXPECT_EQ(status->exists, c.exists) << c.path;
    EXPECT_EQ(status->size, c.size) << c.path;
  }
  for (const char* folder : {"folder", "link-to-folder"}) {
    const auto status = download_file_status(at(folder));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exists) << folder;
  }
}

TEST_F(DownloadFileStatusTest, OtherFailuresAreTheUsersErrorText) {
  fs::create_symlink(at("loop"), at("loop"));
  EXPECT_EQ(download_file_status(at("loop")).error(),
            "Unable to inspect download file at path " + at("loop") +
                ".\nError: Too many levels of symbolic links");
  const std::string with_nul = at("ten") + std::string(1, '\0') + "x";
  EXPECT_EQ(download_file_status(with_nul).error(),
            "Unable to inspect download file at path " + with_nul + ".\nError: Invalid argument");
}

}  // namespace
}  // namespace app_downloader
