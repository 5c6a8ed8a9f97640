// ctest-labels: tsan
#include "updater/semantic_version.hpp"

#include <gtest/gtest.h>

namespace kelvoran::updater {
namespace {

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each version is newer than the one before it.
  const char* ascending[] = {
      "0.2.0-alpha",  "0.2.0-alpha.1", "0.2.0-alpha.beta", "0.2.0-beta",  "0.2.0-beta.2",
      "0.2.0-beta.11", "0.2.0-rc.1",   "0.2.0",            "0.2.1",       "0.10.0",
      "1.0.0",        "1.0.10",        "2.0.0",            "18446744073709551615.0.0",
  };
  // Compares neighbours only, so 14 versions give 13 pairs. Pairs such as beta.2 with beta.11 and
  // 0.2.1 with 0.10.0 would come out reversed if the numbers were compared as text.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto older = parse_semantic_version(ascending[i]);
    const auto newer = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(older && newer) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_LT(*older, *newer) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*newer, *older);
  }
}

TEST(SemanticVersion, BuildMetadataAndLeadingVDoNotCount) {
  // Versions that differ only in build metadata count as equal, so a rebuild of the running
  // version is no newer release.
  EXPECT_EQ(*parse_semantic_version("1.2.3+build.7"), *parse_semantic_version("1.2.3"));
  EXPECT_EQ(*parse_semantic_version("v1.2.3"), *parse_semantic_version("1.2.3"));
  const auto version = parse_semantic_version("1.2.3-rc.1+exp.sha.5114f85");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 2u);
  EXPECT_EQ(version->patch, 3u);
  EXPECT_EQ(version->prerelease, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(version->build, "exp.sha.5114f85");
}

TEST(SemanticVersion, RefusesWhatIsNotOne) {
  // 18446744073709551616 is 2^64, one more than 64 bits can hold, and must be refused rather than
  // wrap to 0; the largest value that fits is accepted in the ordering test. Only a single
  // lowercase v may lead.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-",
                          "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", " 1.2.3",
                          "1.2.3 ", "-1.2.3", "1.-2.3", "a.b.c", "18446744073709551616.0.0", "vv1.2.3",
                          "V1.2.3"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace kelvoran::updater
