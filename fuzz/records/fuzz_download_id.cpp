// Any text either reads as an identifier that writes back and re-reads as itself, or fails with
// the one mismatch text.
#include <cstdlib>
#include <string_view>

#include "app_downloader/download_records.hpp"

using namespace app_downloader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = parse_json_marking_duplicates(text);
  if (!value) return 0;
  auto id = read_download_id(*value);
  if (!id) {
    if (id.error() != DOWNLOAD_ID_MISMATCH) std::abort();
    return 0;
  }
  auto again = read_download_id(nlohmann::json::parse(to_json(*id).dump()));
  if (!again || !(*again == *id)) std::abort();
  if (id->download_key().empty()) std::abort();
  return 0;
}
