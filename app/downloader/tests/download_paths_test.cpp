#include "app_downloader/download_paths.hpp"

#include <gtest/gtest.h>

#include <string>

namespace app_downloader {
namespace {

using namespace std::string_literals;

TEST(CheckItemPath, AcceptsFoldersBelowTheDownloadFolder) {
  for (const char* path : {"", "Movies", "a/b/c", "a/./b", "a\\b", "..x/y", "x../y", "...", "a/"}) {
    EXPECT_TRUE(check_item_path(path)) << path;
  }
}

TEST(CheckItemPath, RefusesWhatCouldLeaveIt) {
  const std::string cases[] = {"..", "../x", "a/../b", "a/..", "a\\..\\b", "/etc", "\\x",
                               "//server/share", "C:", "c:\\x", "C:x", "a\0b"s};
  for (const auto& path : cases) {
    const auto result = check_item_path(path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error(), UNSAFE_PATH_ERROR);
  }
}

TEST(CheckFileName, AcceptsNamesOfFiles) {
  for (const char* name : {"clip.mp4", " clip.mp4 ", "..clip", "clip..", "a b", ".hidden"}) {
    EXPECT_TRUE(check_file_name(name)) << name;
  }
}

TEST(CheckFileName, RefusesNamesThatLeaveTheFolderOrNameIt) {
  EXPECT_EQ(check_file_name("").error(), EMPTY_NAME_ERROR);
  const std::string cases[] = {".", "..", "../clip.mp4", "/etc/passwd", "C:clip.mp4",
                               "dir/", "dir/.", "a\\..\\b", "x\0y"s};
  for (const auto& name : cases) {
    const auto result = check_file_name(name);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), UNSAFE_NAME_ERROR);
  }
}

}  // namespace
}  // namespace app_downloader
