/*
 * Decodes base64 in two stages: the text is trimmed and its characters are checked here, then
 * OpenSSL converts it and the bytes that stand for padding are cut off.
 */
#include "updater/base64.hpp"

#include <openssl/evp.h>

namespace kelvoran::updater {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.size() % 4 != 0) return std::nullopt;

  // EVP_DecodeBlock accepts more than canonical base64 and counts padding as output, so the
  // shape is checked here and the padding subtracted afterwards.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  // For "TQ=a" this counts one padding sign, so the loop below still checks "TQ=" and refuses the
  // text at the misplaced sign.
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!is_alphabet(text[i])) return std::nullopt;
  }

  // Sized for full groups of four: "TQ==" gets three bytes, and the two padding signs bring it
  // down to one at the end.
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  if (text.empty()) return out;
  const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) != out.size()) return std::nullopt;
  out.resize(out.size() - padding);
  return out;
}

}  // namespace kelvoran::updater
