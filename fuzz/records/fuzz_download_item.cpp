// Items that read write back to JSON that reads as the same item; readers never crash.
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
  (void)read_download_items(*value);
  auto item = read_download_item(*value);
  if (!item) {
    if (item.error().empty()) std::abort();
    return 0;
  }
  auto again = read_download_item(Json::parse(to_json(*item).dump()));
  if (!again || !(*again == *item)) std::abort();
  return 0;
}
