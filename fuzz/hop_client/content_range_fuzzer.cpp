// The Content-Range check of a resumed chunk: it accepts one exact text per (kept, expected)
// and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kelvoran_hop/hop_transfer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  std::uint64_t kept;
  std::uint64_t expected;
  std::memcpy(&kept, data, 8);
  std::memcpy(&expected, data + 8, 8);
  // Real objects are at most 8 MiB + 28 bytes; keep the numbers in a range where the text
  // can also be written by hand.
  kept %= (std::uint64_t{1} << 24);
  expected %= (std::uint64_t{1} << 24);
  std::string_view value(reinterpret_cast<const char*>(data + 16), size - 16);
  if (!kelvoran_hop::content_range_matches(value, kept, expected)) return 0;
  if (kept >= expected) std::abort();
  std::string wanted = "bytes " + std::to_string(kept) + "-" + std::to_string(expected - 1) + "/" +
                       std::to_string(expected);
  if (value != wanted) std::abort();
  return 0;
}
