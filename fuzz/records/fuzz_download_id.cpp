// Any text either reads as an identifier that writes back and re-reads as itself, or fails with
// the one mismatch text.
#include <cstdlib>
#include <string_view>

#include "app_downloader/download_records.hpp"
#include "desktop/page_call.hpp"

using namespace app_downloader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Read as command arguments are: repeated keys kept, members in document order.
  auto value = desktop::parse_json_keeping_repeats(text);
  if (!value) return 0;
  auto id = read_download_id(*value);
  if (!id) {
    if (id.error() != DOWNLOAD_ID_MISMATCH) std::abort();
    return 0;
  }
  auto again = read_download_id(Json::parse(to_json(*id).dump()));
  if (!again || !(*again == *id)) std::abort();
  if (id->download_key().empty()) std::abort();
  return 0;
}
