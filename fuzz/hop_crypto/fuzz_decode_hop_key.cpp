// A decoded key re-encodes to exactly the text it came from (only canonical text decodes).
#include <cstdlib>
#include <string>
#include <string_view>

#include "kelvoran_hop/chunk_crypto.hpp"

namespace {
// Writes unpadded URL-safe Base64. Bits already written stay in acc until they shift out of its
// top; the mask of 63 hides them.
std::string encode(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (auto b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(acc >> bits) & 63]);
    }
  }
  // A 32-byte key has 256 bits: 42 full groups leave 4, shifted left by 2 to make the 43rd
  // character.
  if (bits > 0) out.push_back(alphabet[(acc << (6 - bits)) & 63]);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = kelvoran_hop::decode_hop_key(text);
  if (!key) return 0;
  if (text.size() != 43 || encode(key->bytes()) != text) std::abort();
  return 0;
}
