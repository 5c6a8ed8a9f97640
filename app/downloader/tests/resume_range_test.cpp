/*
 * Checks which Content-Range answers let a partial file be continued. Each table row gives a
 * header, the byte at which the resume starts, the file size if known, and whether the answer may
 * be appended. A row passes only if the range starts at that byte and ends at the file's last
 * byte, and any stated total agrees.
 */
#include "app_downloader/resume_range.hpp"

#include <gtest/gtest.h>

namespace app_downloader {
namespace {

// For a file of 1000 bytes with 400 already saved, the one fitting range is 400-999, because the
// last byte is inclusive. Without a known size the end can only be checked against the header's
// own total, or not at all when that is "*".
TEST(MatchesResumeRange, AcceptsOnlyTheRestOfTheFileFromTheStartByte) {
  constexpr std::optional<std::uint64_t> UNKNOWN{};
  const struct {
    // nullopt stands for an answer without the header, which is a different case from an empty
    // header.
    std::optional<std::string_view> header;
    std::uint64_t start;
    std::optional<std::uint64_t> size;
    bool accepted;
  } cases[] = {
      {"bytes 400-999/1000", 400, 1000, true},
      {"bytes 400-999/*", 400, 1000, true},
      {" bytes 400-999/1000 ", 400, 1000, true},
      {"bytes 999-999/1000", 999, 1000, true},
      {"bytes 400-1234/5000", 400, UNKNOWN, true},
      {"bytes 400-1234/*", 400, UNKNOWN, true},

      {std::nullopt, 400, 1000, false},
      {"", 400, 1000, false},
      {"bytes 0-999/1000", 400, 1000, false},      // the whole file again
      {"bytes 300-999/1000", 400, 1000, false},    // starts before the partial file's end
      {"bytes 401-999/1000", 400, 1000, false},    // leaves a gap
      {"bytes 400-998/1000", 400, 1000, false},    // stops short of the end
      {"bytes 400-1099/1100", 400, 1000, false},   // another size
      {"bytes 400-999/1100", 400, 1000, false},
      {"bytes 400-999/999", 400, UNKNOWN, false},  // last byte beyond the total
      {"bytes 400-399/1000", 400, UNKNOWN, false},
      {"bytes */1000", 400, 1000, false},
      {"bytes 400-/1000", 400, 1000, false},
      {"bytes 400-999", 400, 1000, false},
      {"bytes 400-999/", 400, 1000, false},
      {"bytes +400-999/1000", 400, 1000, false},
      {"bytes 400 -999/1000", 400, 1000, false},
      {"bytes 400-999/1000x", 400, 1000, false},
      {"bytes 400-99999999999999999999/*", 400, UNKNOWN, false},
      {"items 400-999/1000", 400, 1000, false},
      {"bytes=400-999/1000", 400, 1000, false},
      {"400-999/1000", 400, 1000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches_resume_range(c.header, c.start, c.size), c.accepted)
        << (c.header ? std::string(*c.header) : std::string("<no header>")) << " start " << c.start;
  }
}

}  // namespace
}  // namespace app_downloader
