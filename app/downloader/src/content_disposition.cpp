/*
 * Takes a file name out of a Content-Disposition value by plain text search, after checking that
 * the value is valid UTF-8. A missing header, invalid bytes or no marker all give the same error.
 */
#include "app_downloader/content_disposition.hpp"

#include <cstdint>

namespace app_downloader {

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The smallest code point that needs this length; anything below it is an overlong form.
    std::uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 2 to 130 to 8364, which is U+20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // C0 AF decodes to 0x2F, below 0x80, and is refused; so are surrogates and codes above
    // 0x10FFFF.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::expected<std::string, std::string> filename_from_content_disposition(
    std::optional<std::string_view> header_value) {
  const auto missing = [] { return std::unexpected(std::string(NO_FILENAME_ERROR)); };
  if (!header_value || !is_valid_utf8(*header_value)) return missing();

  constexpr std::string_view MARKER = "filename=";
  const std::string_view value = *header_value;
  const auto first = value.find(MARKER);
  if (first == std::string_view::npos) return missing();
  std::string_view name = value.substr(first + MARKER.size());
  if (const auto next = name.find(MARKER); next != std::string_view::npos) name = name.substr(0, next);

  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  // May be empty, as for filename="", which is no error here.
  return std::string(name);
}

}  // namespace app_downloader
