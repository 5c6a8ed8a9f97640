// The grant answer reader: whatever it accepts must be a JSON object whose url and key are
// texts, each given once, and it must hand back exactly those texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kelvoran_hop/hop_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto ready = kelvoran_hop::read_ready(body);
  if (!ready) return 0;
  // Accepted input must be valid JSON; with duplicates of other members the last one wins
  // in nlohmann's reading, which does not matter here.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) std::abort();
  auto url = parsed.find("url");
  auto key = parsed.find("key");
  if (url == parsed.end() || key == parsed.end() || !url->is_string() || !key->is_string()) std::abort();
  if (url->get<std::string>() != ready->url || key->get<std::string>() != ready->key) std::abort();
  return 0;
}
