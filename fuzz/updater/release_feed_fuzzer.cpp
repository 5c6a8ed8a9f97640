// The feed reader on arbitrary documents: it answers a release or an error, never crashes,
// and what it answers is consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/release_feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const auto release = kelvoran::updater::read_release_feed(document);
  if (release) {
    const auto version = kelvoran::updater::parse_semantic_version(release->version_text);
    if (!version || !(*version == release->version)) std::abort();
    if (release->url.empty()) std::abort();
  }
  // Versions alone: ordering must be a total order on what parses.
  const auto half = size / 2;
  const auto a = kelvoran::updater::parse_semantic_version(document.substr(0, half));
  const auto b = kelvoran::updater::parse_semantic_version(document.substr(half));
  if (a && b && ((*a < *b) == (*b < *a)) && !(*a == *b)) std::abort();
  return 0;
}
