// ctest-labels: tsan
#include "updater/release_feed.hpp"

#include <gtest/gtest.h>

namespace kelvoran::updater {
namespace {

// The feed lists another platform first, so a reader that simply took the first entry would fail
// here.
TEST(ReleaseFeed, ReadsThePlatformEntry) {
  const auto release = read_release_feed(R"({
    "version": "0.2.1", "notes": "Faster HOP.", "pub_date": "2026-12-30T10:00:00Z",
    "platforms": {
      "windows-x86_64": {"url": "https://example.test/win.exe", "signature": "d2lu"},
      "linux-x86_64": {"url": "https://example.test/kelvoran", "signature": "bGludXg="}
    }})");
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version_text, "0.2.1");
  // Both forms are kept because Updater::check_one compares the parsed version but hands the text
  // to the Update.
  EXPECT_EQ(release->version, *parse_semantic_version("0.2.1"));
  EXPECT_EQ(release->notes, "Faster HOP.");
  EXPECT_EQ(release->pub_date, "2026-12-30T10:00:00Z");
  EXPECT_EQ(release->url, "https://example.test/kelvoran");
  // The signature is passed on just as the feed holds it; decoding is left to
  // read_minisign_signature.
  EXPECT_EQ(release->signature, "bGludXg=");
}

TEST(ReleaseFeed, ReadsTopLevelPackageAndMissingNotes) {
  // Without "platforms" the package fields are read from the top level. One feed leaves out the
  // notes and the date, the other sets them to null, and both must give empty notes and no date.
  for (const char* feed : {
           R"({"version": "v0.3.0", "url": "http://127.0.0.1:47443/p", "signature": "c2ln"})",
           R"({"version": "0.3.0", "notes": null, "pub_date": null, "url": "http://127.0.0.1:47443/p", "signature": "c2ln"})",
       }) {
    const auto release = read_release_feed(feed);
    ASSERT_TRUE(release) << release.error();
    // The first feed says "v0.3.0", so the text must come back without its leading v.
    EXPECT_EQ(release->version_text, "0.3.0");
    EXPECT_EQ(release->notes, "");
    EXPECT_EQ(release->pub_date, std::nullopt);
    // Plain http is accepted at this stage; Update::download later decides through check_transport
    // whether it may be used.
    EXPECT_EQ(release->url, "http://127.0.0.1:47443/p");
  }
}

TEST(ReleaseFeed, RefusesBrokenFeeds) {
  // The error texts are compared in full because Updater::check can return them to its caller
  // unchanged. The case with an empty array for "platforms" also has a good top-level package and
  // is still refused: a malformed "platforms" does not fall back to the top level.
  const struct {
    const char* feed;
    const char* error;
  } cases[] = {
      {"", "the update feed is invalid: not JSON"},
      {"[1]", "the update feed is invalid: not a JSON object"},
      {R"({"url": "https://a.test/p", "signature": "s"})", "the update feed is invalid: no \"version\""},
      {R"({"version": 2, "url": "https://a.test/p", "signature": "s"})",
       "the update feed is invalid: \"version\" is not a text"},
      {R"({"version": "2.0", "url": "https://a.test/p", "signature": "s"})",
       "the update feed is invalid: \"2.0\" is not a semantic version"},
      {R"({"version": "2.0.0", "notes": 5, "url": "https://a.test/p", "signature": "s"})",
       "the update feed is invalid: \"notes\" is not a text"},
      {R"({"version": "2.0.0", "platforms": {"windows-x86_64": {"url": "https://a.test/p", "signature": "s"}}})",
       "the update feed has no package for linux-x86_64"},
      {R"({"version": "2.0.0", "platforms": [], "url": "https://a.test/p", "signature": "s"})",
       "the update feed is invalid: \"platforms\" is not an object"},
      {R"({"version": "2.0.0", "platforms": {"linux-x86_64": "https://a.test/p"}})",
       "the update feed is invalid: the package entry is not an object"},
      {R"({"version": "2.0.0", "url": "https://a.test/p"})",
       "the update feed is invalid: the package has no \"url\" or no \"signature\""},
      {R"({"version": "2.0.0", "signature": "s"})",
       "the update feed is invalid: the package has no \"url\" or no \"signature\""},
      {R"({"version": "2.0.0", "url": "file:///etc/passwd", "signature": "s"})",
       "the update feed is invalid: the package address is not an http(s) URL"},
      {R"({"version": "2.0.0", "url": "not a url", "signature": "s"})",
       "the update feed is invalid: the package address is not an http(s) URL"},
  };
  for (const auto& c : cases) {
    const auto release = read_release_feed(c.feed);
    // Stops before error() is called on a result that holds a release, which would be undefined.
    ASSERT_FALSE(release) << c.feed;
    EXPECT_EQ(release.error(), c.error) << c.feed;
  }
}

}  // namespace
}  // namespace kelvoran::updater
