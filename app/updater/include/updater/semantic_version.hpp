// Semantic versions (major.minor.patch, optional pre-release and build parts) and their
// precedence: pre-releases sort before their release, build metadata does not count.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoran::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
  std::string build;

  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

// Strict form; a leading "v" is tolerated because release feeds often write one.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace kelvoran::updater
