#include "app_config/app_configuration.hpp"

#include <charconv>
#include <stdexcept>
#include <string>

#include <kelvoran/build_settings.hpp>

namespace kelvoran::config {
namespace {

unsigned read_number(std::string_view& rest, std::string_view whole) {
  unsigned value = 0;
  const auto* end = rest.data() + rest.size();
  auto [next, ec] = std::from_chars(rest.data(), end, value);
  // A leading zero is not allowed in a version number other than "0".
  if (ec != std::errc{} || (next - rest.data() > 1 && rest.front() == '0'))
    throw std::invalid_argument("malformed version " + std::string(whole));
  rest.remove_prefix(static_cast<std::size_t>(next - rest.data()));
  return value;
}

void expect_dot(std::string_view& rest, std::string_view whole) {
  if (rest.empty() || rest.front() != '.')
    throw std::invalid_argument("malformed version " + std::string(whole));
  rest.remove_prefix(1);
}

}  // namespace

// The package version and the project's version are one number.
static_assert(build::VERSION == VERSION_TEXT);

std::string_view identifier() { return build::IDENTIFIER; }

SemanticVersion parse_version(std::string_view text) {
  SemanticVersion version;
  std::string_view rest = text;
  version.major = read_number(rest, text);
  expect_dot(rest, text);
  version.minor = read_number(rest, text);
  expect_dot(rest, text);
  version.patch = read_number(rest, text);
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build_metadata = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    if (version.build_metadata.empty())
      throw std::invalid_argument("malformed version " + std::string(text));
  }
  if (!rest.empty()) {
    if (rest.front() != '-' || rest.size() == 1)
      throw std::invalid_argument("malformed version " + std::string(text));
    version.pre_release = rest.substr(1);
  }
  return version;
}

const PackageInfo& package_info() {
  static const PackageInfo info{
      .name = PRODUCT_NAME,
      .version_text = VERSION_TEXT,
      .version = parse_version(VERSION_TEXT),
      .authors = "",
      .description = "",
      .package_name = "kelvoran-app",
  };
  return info;
}

nlohmann::json updater_settings() {
  return nlohmann::json{{"dangerousInsecureTransportProtocol", false},
                        {"pubkey", std::string(build::UPDATER_PUBKEY)}};
}

}  // namespace kelvoran::config
