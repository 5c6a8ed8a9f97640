// Any header value: the name either fails with the fixed text or is a piece of the value that
// starts after "filename=" and has no quote at either end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app_downloader/content_disposition.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto name = app_downloader::filename_from_content_disposition(value);
  if (!name) {
    if (name.error() != app_downloader::NO_FILENAME_ERROR) std::abort();
    return 0;
  }
  if (!value.contains("filename=") || !value.contains(*name)) std::abort();
  if (!name->empty() && (name->front() == '"' || name->back() == '"')) std::abort();
  if (name->contains("filename=")) std::abort();
  return 0;
}
