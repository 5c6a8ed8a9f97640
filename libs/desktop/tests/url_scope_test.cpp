/*
 * Checks origin-based URL filtering at two levels: single patterns that are parsed and then
 * matched, and scopes built from a JSON allow list and a JSON deny list. A match depends on
 * scheme, host and port, while the path, query and fragment of the request play no part. Parsing
 * and building return optionals, which the tests check before they use the result.
 */
#include "desktop/url_scope.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using desktop::UrlPattern;
using desktop::UrlScope;
using nlohmann::json;

namespace {

// Shared fixture with one wildcard origin on an explicit port, two exact https origins and an
// empty deny list, so a refusal in the table comes from the allow list alone.
UrlScope three_origins() {
  auto scope = UrlScope::from_json(json::array({{{"url", "http://*.dev.localhost:8080"}},
                                                {{"url", "https://api.example.com"}},
                                                {{"url", "https://cdn.example.com"}}}),
                                   json::array());
  EXPECT_TRUE(scope.has_value());
  return *scope;
}

TEST(UrlScope, AdmitsEveryPathOnTheAllowedOriginsAndNothingElse) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // The allowed rows vary path, query, letter case and a written-out default port. The refused
  // rows include hosts that merely contain an allowed name, which a prefix or substring comparison
  // would let through.
  const Case cases[] = {
      {"https://api.example.com", true},
      {"https://api.example.com/", true},
      {"https://api.example.com/api/jobs?page=2&x=%20#frag", true},
      {"https://api.example.com:443/api", true},      // the default port, written out
      {"https://API.Example.COM/api", true},          // hosts compare without case
      {"HTTPS://api.example.com/api", true},
      {"https://cdn.example.com/a/b.jpg", true},
      {"http://web.dev.localhost:8080/api/x", true},
      {"http://a.b.dev.localhost:8080/", true},
      {"http://api.example.com/api", false},           // plain http on the production origin
      {"https://api.example.com:8443/api", false},
      {"https://other.example.com/api", false},
      {"https://example.com/", false},
      {"https://api.example.com.evil.test/", false},
      {"https://evil.test/api.example.com", false},
      {"https://api.example.com@evil.test/", false},   // user info, the host is evil.test
      {"https://evil.test#@api.example.com", false},
      {"https://api.example.com./", false},
      {"http://dev.localhost:8080/", false},           // the wildcard needs a label
      {"http://.dev.localhost:8080/", false},
      {"http://web.dev.localhost/", false},            // port 80, not 8080
      {"http://web.dev.localhost:8081/", false},
      {"https://web.dev.localhost:8080/", false},
      {"ws://web.dev.localhost:8080/", false},
      {"/api/jobs", false},                            // relative
      {"not a url", false},
      {"", false},
      {"https:///path", false},
      {"https://api.example.com:99999/", false},
      {"file:///etc/passwd", false},
  };
  UrlScope scope = three_origins();
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
}

TEST(UrlScope, DenyWinsAndAnEmptyScopeAllowsNothing) {
  // The admin host matches both lists, so it shows which one wins; the api host matches only the
  // allow list.
  auto scope = UrlScope::from_json(json::array({{{"url", "https://*.example.com"}}}),
                                   json::array({{{"url", "https://admin.example.com"}}}));
  ASSERT_TRUE(scope.has_value());
  EXPECT_TRUE(scope->allows("https://api.example.com/x"));
  EXPECT_FALSE(scope->allows("https://admin.example.com/x"));
  // A default-constructed scope has no patterns and refuses the same URL that was admitted above.
  EXPECT_FALSE(UrlScope().allows("https://api.example.com/x"));
}

TEST(UrlScope, RefusalNamesTheRequestUrlAsGiven) {
  // The upper-case E and the query must survive, so the message cannot be built from a normalised
  // URL.
  EXPECT_EQ(UrlScope::refusal("https://Evil.test/a?b"),
            "url not allowed on the configured scope: https://Evil.test/a?b");
}

TEST(UrlPattern, OnlyOriginPatternsAreAccepted) {
  const char* good[] = {"https://api.example.com", "https://api.example.com/", "https://api.example.com/*",
                        "http://*.dev.localhost:8080", "https://127.0.0.1:47443", "http://[::1]:8080"};
  for (const char* p : good) EXPECT_TRUE(UrlPattern::parse(p).has_value()) << p;
  // In turn: no scheme, a path, user info, a query, a wildcard that is not the first label, a
  // scheme that is not accepted, and no host.
  const char* bad[] = {"api.example.com", "https://api.example.com/api", "https://u@api.example.com",
                       "https://api.example.com?x", "https://api.*.example.com", "ftp://example.com",
                       "https://"};
  for (const char* p : bad) EXPECT_FALSE(UrlPattern::parse(p).has_value()) << p;

  EXPECT_FALSE(UrlScope::from_json(json::array({"https://api.example.com"}), json::array()).has_value())
      << "an entry is an object with \"url\"";
}

TEST(UrlPattern, IpHostsAndExplicitPorts) {
  auto p = UrlPattern::parse("https://127.0.0.1:47443");
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->matches("https://127.0.0.1:47443/api/app/latest.json"));
  // Without a port, https means 443, which is not 47443.
  EXPECT_FALSE(p->matches("https://127.0.0.1/api"));
  EXPECT_FALSE(p->matches("https://127.0.0.2:47443/api"));
  // The brackets keep the colons of the address apart from the one before the port.
  auto v6 = UrlPattern::parse("http://[::1]:8080");
  ASSERT_TRUE(v6.has_value());
  EXPECT_TRUE(v6->matches("http://[::1]:8080/x"));
}

}  // namespace
