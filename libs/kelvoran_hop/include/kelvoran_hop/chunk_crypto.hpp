// The pure core of the HOP client: chunk geometry, chunk-key derivation, chunk decryption,
// resume tags and the reading of 32-byte keys sent as text. No I/O, no state between calls.
//
// Chunk object of a chunk of n plaintext bytes (n + 28 bytes):
//
//   0            n             n+16          n+28
//   +------------+-------------+-------------+
//   | ciphertext | GCM tag (16)| nonce (12)  |
//   +------------+-------------+-------------+
//
// AAD = be64(file size) || be64(index)
// chunk key  = HMAC-SHA256(file key, prefix || "CHUNK:"  || be64(index))
// resume tag = HMAC-SHA256(file key, prefix || "RESUME:" || be64(index) || plaintext)
//
// A failure of OpenSSL itself (an algorithm missing, an allocation refused) is "nothing" like
// every other failure here: callers turn it into a verification failure, so a download always
// ends with an answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvoran_hop/protocol.hpp"

typedef struct evp_mac_ctx_st EVP_MAC_CTX;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace kelvoran_hop {

using Digest = std::array<std::uint8_t, 32>;

// Overwrites memory in a way the compiler may not drop.
void wipe(std::span<std::uint8_t> bytes) noexcept;
void wipe(std::string& text) noexcept;

// Compares every byte of two equally long runs; no early exit. Different lengths are unequal.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

// A 32-byte secret (file key or decoded token). Move-only; wiped when destroyed or wipe()d.
class HopKey {
 public:
  HopKey() noexcept = default;
  explicit HopKey(const std::array<std::uint8_t, HOP_KEY_SIZE>& bytes) noexcept;
  HopKey(HopKey&& other) noexcept;
  HopKey& operator=(HopKey&& other) noexcept;
  HopKey(const HopKey&) = delete;
  HopKey& operator=(const HopKey&) = delete;
  ~HopKey();

  std::span<const std::uint8_t, HOP_KEY_SIZE> bytes() const noexcept { return bytes_; }
  void wipe() noexcept;

 private:
  std::array<std::uint8_t, HOP_KEY_SIZE> bytes_{};
};

struct ChunkBounds {
  bool valid = false;
  std::uint64_t length = 0;  // meaningful only when valid
};

// valid exactly when index < 2^41 and index * 2^23 < file_size; length capped at 8 MiB.
ChunkBounds chunk_bounds(std::uint64_t file_size, std::uint64_t index) noexcept;

// A running HMAC-SHA256 already fed the domain prefix, a label and data.
class HopMac {
 public:
  HopMac(HopMac&& other) noexcept;
  HopMac& operator=(HopMac&&) = delete;
  HopMac(const HopMac&) = delete;
  ~HopMac();

  // False when OpenSSL fails or the state was finished; the state is then of no further use.
  [[nodiscard]] bool update(std::span<const std::uint8_t> bytes) noexcept;
  // Finishes the computation; the state cannot be fed afterwards. Nothing when OpenSSL fails.
  std::optional<Digest> finish() noexcept;

 private:
  friend std::optional<HopMac> hop_mac(const HopKey&, std::string_view, std::span<const std::uint8_t>) noexcept;
  explicit HopMac(EVP_MAC_CTX* ctx) noexcept : ctx_(ctx) {}
  EVP_MAC_CTX* ctx_ = nullptr;
};

std::optional<HopMac> hop_mac(const HopKey& key, std::string_view label,
                              std::span<const std::uint8_t> data) noexcept;

// An AES-256-GCM decryption context keyed with the chunk key of one index. The derived key is
// wiped as soon as the key schedule exists.
class ChunkCipher {
 public:
  ChunkCipher(ChunkCipher&& other) noexcept;
  ChunkCipher& operator=(ChunkCipher&&) = delete;
  ChunkCipher(const ChunkCipher&) = delete;
  ~ChunkCipher();
  EVP_CIPHER_CTX* get() const noexcept { return ctx_; }

 private:
  friend std::optional<ChunkCipher> chunk_cipher(const HopKey&, std::uint64_t) noexcept;
  explicit ChunkCipher(EVP_CIPHER_CTX* ctx) noexcept : ctx_(ctx) {}
  EVP_CIPHER_CTX* ctx_ = nullptr;
};

std::optional<ChunkCipher> chunk_cipher(const HopKey& file_key, std::uint64_t index) noexcept;

// Decrypts a received chunk object in place. On success the same buffer, shortened to the
// plaintext, is returned; on any failure (bounds, length, tag, OpenSSL) the buffer is wiped and
// released.
std::optional<std::vector<std::uint8_t>> decrypt_chunk(const HopKey& file_key,
                                                       std::uint64_t file_size,
                                                       std::uint64_t index,
                                                       std::vector<std::uint8_t>&& object);

std::optional<Digest> resume_tag(const HopKey& file_key, std::uint64_t index,
                                 std::span<const std::uint8_t> plaintext) noexcept;
// The same computation, to be fed the plaintext piece by piece.
std::optional<HopMac> resume_mac(const HopKey& file_key, std::uint64_t index) noexcept;

// Strict canonical unpadded base64url of exactly 32 bytes (43 characters), else nothing.
std::optional<HopKey> decode_hop_key(std::string_view text);

namespace testing {
// While set, the OpenSSL algorithms count as unavailable, so every HMAC and cipher set-up fails
// as it would with a broken OpenSSL installation. For tests of the failure paths only.
void fail_crypto(bool fail) noexcept;
}  // namespace testing

}  // namespace kelvoran_hop
