#include "app_downloader/content_disposition.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace app_downloader {
namespace {

TEST(FilenameFromContentDisposition, TakesTheTextAfterTheFirstMarker) {
  const struct {
    const char* value;
    const char* name;
  } cases[] = {
      {"attachment; filename=\"clip.mp4\"", "clip.mp4"},
      {"attachment; filename=clip.mp4; size=3", "clip.mp4; size=3"},
      {"attachment; filename=\"\"clip.mp4\"\"", "clip.mp4"},
      {"attachment; filename=\"a\"b\"", "a\"b"},
      {"attachment; filename=  spaced  ", "  spaced  "},
      {"filename=one.mp4; filename=two.mp4", "one.mp4; "},
      {"attachment; filename=\"été.mkv\"", "été.mkv"},
      {"attachment; filename=\"\"", ""},
      {"attachment; filename=", ""},
  };
  for (const auto& c : cases) {
    const auto name = filename_from_content_disposition(c.value);
    ASSERT_TRUE(name) << c.value;
    EXPECT_EQ(*name, c.name) << c.value;
  }
}

TEST(FilenameFromContentDisposition, FailsWithoutAUsableHeader) {
  const std::optional<std::string_view> cases[] = {
      std::nullopt,
      "attachment",
      "attachment; FILENAME=clip.mp4",
      "attachment; filename*=UTF-8''clip.mp4",
      "attachment; filename=\xff\xfe.mp4",
      "attachment; filename=\xc0\xaf.mp4",      // overlong "/"
      "attachment; filename=\xed\xa0\x80.mp4",  // surrogate
  };
  for (const auto& value : cases) {
    const auto name = filename_from_content_disposition(value);
    ASSERT_FALSE(name) << value.value_or("(none)");
    EXPECT_EQ(name.error(), "Download response did not include a filename.");
  }
}

TEST(IsValidUtf8, AcceptsEveryLengthAndRefusesBrokenSequences) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("a\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80"));
  EXPECT_TRUE(is_valid_utf8("\xf4\x8f\xbf\xbf"));   // U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xe2\x80"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\x80"));              // lone continuation
}

}  // namespace
}  // namespace app_downloader
