// The update feed: one JSON document describing the newest release.
//
//   { "version": "0.2.1", "notes": "…", "pub_date": "2026-01-01T00:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "https://…", "signature": "<base64 of .minisig>" } } }
//
// or, for a feed with one package for every platform, "url" and "signature" at the top level.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <kelvoran/build_settings.hpp>

#include "updater/semantic_version.hpp"

namespace kelvoran::updater {

// The feed's key for the packages this build can install: its own architecture's.
inline constexpr std::string_view PLATFORM_KEY = build::UPDATE_PLATFORM;

struct Release {
  std::string version_text;
  SemanticVersion version;
  std::string notes;  // "" when the feed has none
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

std::expected<Release, std::string> read_release_feed(std::string_view document,
                                                      std::string_view platform_key = PLATFORM_KEY);

}  // namespace kelvoran::updater
