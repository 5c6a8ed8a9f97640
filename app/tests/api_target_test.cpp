/*
 * Checks the built-in service origin and the feed address derived from it, without any network
 * traffic.
 */
#include "api_target.hpp"
#include "app_updates.hpp"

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
  // A test build may name a port of its own, so the rule against one holds only for the others.
  if (!kelvoran::build::TEST_BUILD) {
    EXPECT_FALSE(url->has_port());
  }
}

TEST(ApiTarget, FeedAddressHasOneSlashBetweenHostAndPath) {
  const std::string production(kelvoran::PRODUCTION_API_ORIGIN);
  EXPECT_EQ(kelvoran::update_feed_url(production), production + "/api/app/latest.json");
  // No slash, one and two all give the same address, so the join has to drop every trailing slash,
  // not just one.
  for (const char* base : {"https://127.0.0.1:47443", "https://127.0.0.1:47443/", "https://127.0.0.1:47443//"}) {
    EXPECT_EQ(kelvoran::update_feed_url(base), "https://127.0.0.1:47443/api/app/latest.json") << base;
  }
}

}  // namespace
