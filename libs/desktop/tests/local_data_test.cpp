/*
 * Checks that the data folder is created below XDG_DATA_HOME, that only its user has access, and
 * that unusable identifiers are refused.
 */
#include "desktop/local_data.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

namespace desktop {
namespace {

TEST(LocalData, FolderIsTheIdentifierBelowTheDataHomeAndUserOnly) {
  // The process id keeps parallel runs out of each other's folders.
  auto base = std::filesystem::temp_directory_path() / ("desktop-data-" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  ::setenv("XDG_DATA_HOME", (base / "nested").c_str(), 1);
  auto dir = resolve_local_data_dir("org.example.app");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, base / "nested" / "org.example.app");
  struct stat info {};
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(resolve_local_data_dir("org.example.app").value(), *dir);  // again: the same folder

  // Joined to the data home, these would name the home itself, its parent or a deeper folder.
  for (const char* bad : {"", "..", "a/b"}) EXPECT_FALSE(resolve_local_data_dir(bad)) << bad;
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace desktop
