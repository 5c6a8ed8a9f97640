/*
 * Checks that generated file content depends on file id and offset alone, so windows, whole files
 * and digests agree with one another.
 */
#include "demo_service/file_content.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace demo_service {
namespace {

TEST(FileContent, AnyWindowEqualsTheSameBytesOfTheWholeFile) {
  std::vector<std::uint8_t> whole(4096);
  generate_file_bytes(7, 0, whole);
  // The offsets and lengths include unaligned starts, a single byte and the last byte, 4095.
  for (const auto& [offset, length] : {std::pair{0u, 1u}, {1u, 7u}, {3u, 9u}, {5u, 64u},
                                      {8u, 8u}, {1001u, 2000u}, {4095u, 1u}}) {
    std::vector<std::uint8_t> window(length);
    generate_file_bytes(7, offset, window);
    EXPECT_TRUE(std::equal(window.begin(), window.end(), whole.begin() + offset))
        << "offset " << offset << " length " << length;
  }
}

TEST(FileContent, FilesDifferAndTheWholeFileDigestMatchesItsBytes) {
  std::vector<std::uint8_t> a(3 << 20), b(3 << 20);
  generate_file_bytes(1, 0, a);
  generate_file_bytes(2, 0, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(file_sha256(1, a.size()), sha256_hex(a));
  // Shrinking keeps the first 12345 bytes, so a shorter file must be a prefix of a longer one.
  a.resize(12345);
  EXPECT_EQ(file_sha256(1, 12345), sha256_hex(a));
  // An empty file has the digest of no input.
  EXPECT_EQ(file_sha256(1, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace demo_service
