/*
 * Checks the form of the built-in API origin, to which callers append paths that begin with a
 * slash.
 */
#include "api_target.hpp"

#include <string>

#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

namespace {

TEST(ApiTarget, IsAnHttpsOriginWithAHostAndNothingAfterIt) {
  auto url = boost::urls::parse_absolute_uri(kelvoran::PRODUCTION_API_ORIGIN);
  ASSERT_TRUE(url) << kelvoran::PRODUCTION_API_ORIGIN;
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_FALSE(url->host().empty());
  EXPECT_FALSE(url->has_userinfo());
  EXPECT_TRUE(url->path().empty());
  EXPECT_FALSE(url->has_query());
  EXPECT_FALSE(url->has_fragment());
  // A port is tolerated in test builds only.
  if (!kelvoran::build::TEST_BUILD) {
    EXPECT_FALSE(url->has_port());
  }
}

TEST(ApiTarget, FeedAddressHasOneSlashBetweenHostAndPath) {
  std::string feed = std::string(kelvoran::PRODUCTION_API_ORIGIN) + "/api/app/latest.json";
  EXPECT_EQ(feed.find("//api/"), std::string::npos);
  // The expected path is 20 characters long, so this compares exactly the end of the address.
  EXPECT_EQ(feed.substr(feed.size() - 20), "/api/app/latest.json");
  EXPECT_FALSE(kelvoran::PRODUCTION_API_ORIGIN.ends_with("/"));
}

}  // namespace
