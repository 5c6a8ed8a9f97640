/*
 * Generates the content of demo files from their ids and computes SHA-256 digests as lowercase
 * hex. A file is a sequence of 64-bit words, each computed from the file's seed and the word's
 * position, so any range can be produced without the bytes before it. file_sha256 hashes such a
 * file block by block, while the other two digest functions hash given bytes or a file on disk.
 */
#include "demo_service/file_content.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace demo_service {
namespace {

constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ULL;

// Multiplications wrap at 64 bits, and each step can be undone, so different inputs give different
// results. Changing a constant changes the generated content and its digests.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Word w of a file is mix(seed + w * GOLDEN), stored little-endian at byte 8 * w.
std::uint64_t file_word(std::uint64_t seed, std::uint64_t w) { return mix(seed + w * GOLDEN); }

std::uint64_t file_seed(std::int64_t file_id) {
  return mix(static_cast<std::uint64_t>(file_id) ^ 0x4B656C766F72616EULL);
}

// Writes a full 8 bytes, to an address that need not be aligned; callers with less room go through
// a temporary word.
void store_le(std::uint64_t v, std::uint8_t* out) {
  if constexpr (std::endian::native != std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(out, &v, 8);
}

std::string hex(std::span<const std::uint8_t> digest) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (const auto b : digest) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

DigestContext new_sha256() {
  DigestContext ctx{EVP_MD_CTX_new()};
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 unavailable");
  }
  return ctx;
}

// Ends the digest: the context must not be updated afterwards.
std::string finish(EVP_MD_CTX* ctx) {
  std::array<std::uint8_t, 32> digest{};
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx, digest.data(), &len);
  return hex(digest);
}

}  // namespace

// Works in three parts: the rest of a word begun before offset, whole words, then a partial last
// word. For offset 13 and 50 bytes, it takes 3 bytes of word 1, words 2 to 5 in one round, word 6
// alone and 7 bytes of word 7.
void generate_file_bytes(std::int64_t file_id, std::uint64_t offset, std::span<std::uint8_t> out) {
  const std::uint64_t seed = file_seed(file_id);
  std::uint8_t* p = out.data();
  std::size_t left = out.size();
  std::uint64_t w = offset / 8;
  const unsigned head = static_cast<unsigned>(offset % 8);
  if (head != 0 && left > 0) {
    std::uint8_t word[8];
    store_le(file_word(seed, w), word);
    // The minimum covers a request that ends inside the same word.
    const std::size_t n = std::min<std::size_t>(8 - head, left);
    std::memcpy(p, word + head, n);
    p += n;
    left -= n;
    ++w;
  }
  // Four independent words per round keep the multipliers busy.
  for (; left >= 32; left -= 32, p += 32, w += 4) {
    store_le(file_word(seed, w), p);
    store_le(file_word(seed, w + 1), p + 8);
    store_le(file_word(seed, w + 2), p + 16);
    store_le(file_word(seed, w + 3), p + 24);
  }
  for (; left >= 8; left -= 8, p += 8, ++w) store_le(file_word(seed, w), p);
  if (left > 0) {
    std::uint8_t word[8];
    store_le(file_word(seed, w), word);
    std::memcpy(p, word, left);
  }
}

std::string file_sha256(std::int64_t file_id, std::uint64_t size) {
  auto ctx = new_sha256();
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (std::uint64_t offset = 0; offset < size;) {
    // The last block may be shorter; a size of 0 skips the loop and yields the digest of empty
    // input.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
    generate_file_bytes(file_id, offset, std::span(block.data(), n));
    EVP_DigestUpdate(ctx.get(), block.data(), n);
    offset += n;
  }
  return finish(ctx.get());
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  auto ctx = new_sha256();
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish(ctx.get());
}

std::string sha256_of_path(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  auto ctx = new_sha256();
  std::vector<char> block(std::size_t{1} << 20);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto n = in.gcount();
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count, so they are hashed before the loop tests the stream again.
    if (n > 0) EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
  }
  // Tells a read error from a normal end of file; like a failed open, it gives an empty string
  // instead of a digest of partial data.
  if (in.bad()) return "";
  return finish(ctx.get());
}

}  // namespace demo_service
