// ctest-labels: tsan
#include "browser_links.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "app_data.hpp"
#include "desktop/testing/fake_backend.hpp"
#include "runtime/runtime.hpp"

namespace kelvoran {
namespace {

TEST(HubUrl, KeepsOnlyTheOriginOfTheBase) {
  const struct {
    const char* base;
    const char* hub;
  } cases[] = {
      {"https://api.kelvoran.com", "https://api.kelvoran.com/account/#/hub"},
      {"https://api.kelvoran.com/", "https://api.kelvoran.com/account/#/hub"},
      {"https://api.kelvoran.com:8443/v1/base?x=1#frag", "https://api.kelvoran.com:8443/account/#/hub"},
      {"https://api.kelvoran.com:443/path", "https://api.kelvoran.com/account/#/hub"},
      {"http://api.kelvoran.com:80", "http://api.kelvoran.com/account/#/hub"},
      {"http://api.kelvoran.com:443", "http://api.kelvoran.com:443/account/#/hub"},
      {"https://user:secret@api.kelvoran.com/x", "https://api.kelvoran.com/account/#/hub"},
      {"HTTPS://API.Kelvoran.COM", "https://api.kelvoran.com/account/#/hub"},
      {"https://127.0.0.1:47443", "https://127.0.0.1:47443/account/#/hub"},
      {"https://[::1]:47443/", "https://[::1]:47443/account/#/hub"},
      {"https://api.kelvoran.com:/", "https://api.kelvoran.com/account/#/hub"},
  };
  for (const auto& c : cases) {
    const auto hub = hub_url(c.base);
    ASSERT_TRUE(hub) << c.base;
    EXPECT_EQ(hub->buffer(), c.hub) << c.base;
  }
}

TEST(HubUrl, RefusesOtherSchemesAndNonUrls) {
  const struct {
    const char* base;
    const char* text;
  } cases[] = {
      {"ftp://api.kelvoran.com", "The Hub browser address must use HTTP or HTTPS."},
      {"file:///etc", "The Hub browser address must use HTTP or HTTPS."},
      {"javascript:alert(1)", "The Hub browser address must use HTTP or HTTPS."},
      {"not a url", "The Hub browser address is invalid."},
      {"", "The Hub browser address is invalid."},
      {"//api.kelvoran.com", "The Hub browser address is invalid."},
      {"https:", "The Hub browser address is invalid."},
      {"https://api.kelvoran.com:99999", "The Hub browser address is invalid."},
  };
  for (const auto& c : cases) {
    const auto hub = hub_url(c.base);
    ASSERT_FALSE(hub) << c.base;
    EXPECT_EQ(hub_link_error_text(hub.error()), c.text) << c.base;
  }
}

class OpenHubTest : public ::testing::Test {
 protected:
  void start(std::string base) {
    desktop::Builder builder;
    builder.setup([base](const desktop::AppHandle& app) -> std::expected<void, std::string> {
      app.manage(AppData{base});
      return {};
    });
    app_.emplace(std::move(builder), desktop::Context{});
  }
  std::expected<void, std::string> open() { return runtime::block_on(open_hub_in_browser(app_->handle())); }

  std::optional<desktop::testing::FakeApp> app_;
};

TEST_F(OpenHubTest, OpensTheHubPageOfTheApiBase) {
  start("https://api.kelvoran.com");
  ASSERT_TRUE(open());
  EXPECT_EQ(app_->backend().opened_urls(), std::vector<std::string>{"https://api.kelvoran.com/account/#/hub"});
}

TEST_F(OpenHubTest, AnswersOneOfItsTexts) {
  start("ftp://api.kelvoran.com");
  EXPECT_EQ(open().error(), "The Hub browser address must use HTTP or HTTPS.");
  start("nonsense");
  EXPECT_EQ(open().error(), "The Hub browser address is invalid.");
  EXPECT_TRUE(app_->backend().opened_urls().empty());

  start("https://api.kelvoran.com");
  app_->backend().fail_open_url(true);
  EXPECT_EQ(open().error(), "Could not open the Hub in your browser.");
}

}  // namespace
}  // namespace kelvoran
