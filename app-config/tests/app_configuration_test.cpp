#include "app_config/app_configuration.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <kelvoran/build_settings.hpp>

namespace {

using namespace kelvoran::config;

TEST(PackageInfo, NamesKelvoranAtVersion020) {
  const auto& info = package_info();
  EXPECT_EQ(info.name, "Kelvoran");
  EXPECT_EQ(info.version_text, "0.2.0");
  EXPECT_EQ(info.version, (SemanticVersion{0, 2, 0, "", ""}));
  EXPECT_EQ(info.authors, "");
  EXPECT_EQ(info.description, "");
  EXPECT_EQ(info.package_name, "kelvoran-app");
  EXPECT_EQ(PRODUCT_NAME, "Kelvoran");
}

TEST(ParseVersion, ReadsSemanticVersionsAndRefusesMalformedOnes) {
  EXPECT_EQ(parse_version("1.22.333"), (SemanticVersion{1, 22, 333, "", ""}));
  EXPECT_EQ(parse_version("0.3.0-beta.1+build.7"), (SemanticVersion{0, 3, 0, "beta.1", "build.7"}));
  EXPECT_EQ(parse_version("2.0.0+sha.abc"), (SemanticVersion{2, 0, 0, "", "sha.abc"}));
  for (const char* bad : {"", "0.2", "0.2.", "0..2", "v0.2.0", "0.2.0-", "0.2.0+", "00.2.0",
                          "0.2.0 ", "0.2.x", "-1.2.3"}) {
    EXPECT_THROW(parse_version(bad), std::invalid_argument) << '"' << bad << '"';
  }
}

TEST(Configuration, IdentifierIsTheBuildsReverseDomainName) {
  EXPECT_EQ(identifier(), kelvoran::build::IDENTIFIER);
  EXPECT_NE(identifier().find('.'), std::string_view::npos);
}

TEST(Configuration, UpdaterSettingsHoldExactlyTheTwoKeys) {
  auto settings = updater_settings();
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings.at("dangerousInsecureTransportProtocol"), false);
  EXPECT_EQ(settings.at("pubkey"), std::string(kelvoran::build::UPDATER_PUBKEY));
}

}  // namespace
