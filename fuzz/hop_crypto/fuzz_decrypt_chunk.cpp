// Arbitrary chunk objects for arbitrary geometry: decryption refuses or returns exactly the
// chunk's length, never reads or writes out of bounds.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvoran_hop/chunk_crypto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  std::uint64_t file_size = 0, index = 0;
  std::memcpy(&file_size, data, 8);
  std::memcpy(&index, data + 8, 8);
  // Keep the geometry near the input's size so that length checks pass now and then.
  file_size %= (size + 64);
  index %= 4;
  std::array<std::uint8_t, 32> key_bytes{};
  key_bytes[0] = data[0];
  const kelvoran_hop::HopKey key(key_bytes);
  std::vector<std::uint8_t> object(data + 16, data + size);
  auto plain = kelvoran_hop::decrypt_chunk(key, file_size, index, std::move(object));
  if (plain) {
    const auto bounds = kelvoran_hop::chunk_bounds(file_size, index);
    if (!bounds.valid || plain->size() != bounds.length) std::abort();
  }
  return 0;
}
