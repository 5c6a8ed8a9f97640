// What the desktop framework must know about Kelvoran before the first window opens: identity,
// package info, security switches and the updater's settings. Everything here is fixed when the
// program is built.
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvoran::config {

inline constexpr std::string_view PRODUCT_NAME = "Kelvoran";

// Reverse-domain identifier; it also names the per-user local data folder, so a different
// identifier starts with empty front-end storage.
std::string_view identifier();

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  std::string_view pre_release;
  std::string_view build_metadata;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageInfo {
  std::string_view name;
  std::string_view version_text;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

inline constexpr std::string_view VERSION_TEXT = "0.2.0";

// Reads "MAJOR.MINOR.PATCH[-pre][+build]"; a malformed text is a broken build constant.
SemanticVersion parse_version(std::string_view text);

const PackageInfo& package_info();

// Only a development build loads its page from here; shipped builds serve the embedded assets.
inline constexpr std::string_view DEVELOPMENT_URL = "http://127.0.0.1:3030/";

// Bundle icons, in the order the packager expects them.
inline constexpr std::array<std::string_view, 5> BUNDLE_ICONS = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

// The security switches of the web view side. The program ships without a content security
// policy, so the script hashes beside the asset table are carried but never applied.
struct SecuritySettings {
  bool content_security_policy = false;
  bool freeze_prototype = false;
  bool asset_protocol = false;
  bool global_api_object = false;
  bool isolation = false;
};
inline constexpr SecuritySettings SECURITY{};

// The updater plugin's settings: exactly `dangerousInsecureTransportProtocol` (false) and
// `pubkey`, the base64 of the minisign public-key file packages must verify against.
nlohmann::json updater_settings();

}  // namespace kelvoran::config
