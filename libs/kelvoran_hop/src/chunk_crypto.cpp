/*
 * Derives chunk keys and resume tags from a file key with HMAC-SHA256, and decrypts AES-256-GCM
 * chunks in place. decrypt_chunk gets the expected length from chunk_bounds and a keyed context
 * from chunk_cipher, which runs hop_mac under the chunk label; the resume functions run the same
 * hop_mac under their own label. Move-only wrappers own the OpenSSL contexts and hold null once a
 * context has moved on or been freed. The algorithm objects and the test switch are the only state
 * that calls share.
 */
#include "kelvoran_hop/chunk_crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <utility>

namespace kelvoran_hop {
namespace {

// Fills from the last byte backwards, so the result does not depend on the host's byte order: 258
// becomes six zero bytes, then 01 02.
std::array<std::uint8_t, 8> be64(std::uint64_t value) noexcept {
  std::array<std::uint8_t, 8> out{};
  for (int i = 7; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xff);
    value >>= 8;
  }
  return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Read by both algorithm getters below. Relaxed ordering is enough because the flag publishes no
// other data.
std::atomic<bool> crypto_failing{false};

// One algorithm object per process: fetching per call costs a lock and a lookup. Null when
// OpenSSL cannot provide it.
EVP_MAC* hmac_algorithm() noexcept {
  // Initialised once even with several threads; a failed fetch stays null for the rest of the
  // process. The switch is read after the fetch, so clearing it makes the algorithm available
  // again.
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return crypto_failing.load(std::memory_order_relaxed) ? nullptr : mac;
}

const EVP_CIPHER* aes_256_gcm() noexcept {
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return crypto_failing.load(std::memory_order_relaxed) ? nullptr : cipher;
}

// Value of a base64url character, or -1.
int base64url_value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  // The characters '+', '/' and '=' end up here, so the standard alphabet and padding are refused.
  return -1;
}

}  // namespace

void wipe(std::span<std::uint8_t> bytes) noexcept {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void wipe(std::string& text) noexcept {
  // The whole buffer, not only the characters in use.
  if (text.capacity() > 0) {
    // Growing to the present capacity does not reallocate, so the old characters are still in this
    // buffer when it is overwritten.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
  }
  text.clear();
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  // An empty span may carry a null pointer, so it never reaches the comparison.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

HopKey::HopKey(const std::array<std::uint8_t, HOP_KEY_SIZE>& bytes) noexcept : bytes_(bytes) {}

// Moving an array copies it, so the source must be wiped or the secret would exist twice.
HopKey::HopKey(HopKey&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

HopKey& HopKey::operator=(HopKey&& other) noexcept {
  // Without this check a self-move would wipe the key it is meant to keep.
  if (this != &other) {
    bytes_ = other.bytes_;
    other.wipe();
  }
  return *this;
}

HopKey::~HopKey() { wipe(); }

void HopKey::wipe() noexcept { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

// For a file of 20 MiB, indices 0 and 1 give 8 MiB each, index 2 starts at 16 MiB and gives 4 MiB,
// and index 3 is invalid. An empty file has no valid chunk.
ChunkBounds chunk_bounds(std::uint64_t file_size, std::uint64_t index) noexcept {
  // Must come before the multiplication: 2^41 * 2^23 is 2^64, which would wrap to 0 and pass for
  // the first chunk.
  if (index >= HOP_MAX_CHUNK_INDEX) return {};
  const std::uint64_t start = index * HOP_CHUNK_SIZE;
  if (start >= file_size) return {};
  return {true, std::min(file_size - start, HOP_CHUNK_SIZE)};
}

HopMac::HopMac(HopMac&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

HopMac::~HopMac() { EVP_MAC_CTX_free(ctx_); }

bool HopMac::update(std::span<const std::uint8_t> bytes) noexcept {
  if (ctx_ == nullptr) return false;
  if (!bytes.empty() && EVP_MAC_update(ctx_, bytes.data(), bytes.size()) != 1) {
    // Dropping the context makes later update and finish calls fail too, so a tag can never be
    // made from partly fed input.
    EVP_MAC_CTX_free(std::exchange(ctx_, nullptr));
    return false;
  }
  return true;
}

std::optional<Digest> HopMac::finish() noexcept {
  if (ctx_ == nullptr) return std::nullopt;
  Digest out{};
  std::size_t length = 0;
  const bool ok = EVP_MAC_final(ctx_, out.data(), &length, out.size()) == 1 && length == out.size();
  // Freed on success as well, so a second finish returns nothing.
  EVP_MAC_CTX_free(std::exchange(ctx_, nullptr));
  if (!ok) {
    wipe(out);
    return std::nullopt;
  }
  return out;
}

std::optional<HopMac> hop_mac(const HopKey& key, std::string_view label,
                              std::span<const std::uint8_t> data) noexcept {
  EVP_MAC* algorithm = hmac_algorithm();
  if (algorithm == nullptr) return std::nullopt;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(algorithm);
  if (ctx == nullptr) return std::nullopt;
  // The wrapper owns ctx from here on, so the early returns below free it.
  HopMac mac(ctx);
  char digest_name[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
      OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(ctx, key.bytes().data(), key.bytes().size(), params) != 1) return std::nullopt;
  // The order is part of the format. The label keeps chunk keys and resume tags apart although
  // both come from the same file key.
  if (!mac.update(as_bytes(HOP_DOMAIN_PREFIX)) || !mac.update(as_bytes(label)) || !mac.update(data))
    return std::nullopt;
  return mac;
}

ChunkCipher::ChunkCipher(ChunkCipher&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

ChunkCipher::~ChunkCipher() { EVP_CIPHER_CTX_free(ctx_); }

std::optional<ChunkCipher> chunk_cipher(const HopKey& file_key, std::uint64_t index) noexcept {
  const auto position = be64(index);
  auto mac = hop_mac(file_key, HOP_CHUNK_LABEL, position);
  std::optional<Digest> chunk_key;
  if (mac) chunk_key = mac->finish();
  if (!chunk_key) return std::nullopt;
  const EVP_CIPHER* algorithm = aes_256_gcm();
  ChunkCipher cipher(EVP_CIPHER_CTX_new());
  // Only the key is set here; decrypt_chunk supplies the nonce in a second init call.
  const bool ok = algorithm != nullptr && cipher.get() != nullptr &&
                  EVP_DecryptInit_ex2(cipher.get(), algorithm, chunk_key->data(), nullptr, nullptr) == 1;
  // Wiped whether or not the key schedule came about.
  wipe(*chunk_key);
  if (!ok) return std::nullopt;
  return cipher;
}

std::optional<std::vector<std::uint8_t>> decrypt_chunk(const HopKey& file_key,
                                                       std::uint64_t file_size,
                                                       std::uint64_t index,
                                                       std::vector<std::uint8_t>&& object) {
  std::vector<std::uint8_t> buffer = std::move(object);
  const ChunkBounds bounds = chunk_bounds(file_size, index);
  // Checked before any offset is used. A 100-byte chunk needs a 128-byte object, with the tag at
  // 100 and the nonce at 116.
  if (!bounds.valid || buffer.size() != bounds.length + CHUNK_OVERHEAD) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(bounds.length);

  std::array<std::uint8_t, GCM_NONCE_SIZE> nonce{};
  // Copied out first, because the resize below cuts the nonce off; the tag stays behind the
  // ciphertext for now.
  std::memcpy(nonce.data(), buffer.data() + n + GCM_TAG_SIZE, GCM_NONCE_SIZE);
  buffer.resize(n + GCM_TAG_SIZE);

  // Binding file size and index makes the tag check fail for a chunk presented at another position
  // or for another file size.
  std::array<std::uint8_t, 16> aad{};
  const auto size_bytes = be64(file_size);
  const auto index_bytes = be64(index);
  std::copy(size_bytes.begin(), size_bytes.end(), aad.begin());
  std::copy(index_bytes.begin(), index_bytes.end(), aad.begin() + 8);

  std::optional<ChunkCipher> cipher = chunk_cipher(file_key, index);
  EVP_CIPHER_CTX* ctx = cipher ? cipher->get() : nullptr;
  // The steps below depend on their order: nonce, then AAD (null output), then the expected tag,
  // then the ciphertext. Only the final call verifies the tag, so the plaintext in the buffer
  // counts for nothing until it succeeds.
  int length = 0;
  // A chunk is at most 8 MiB, far below the int limit of one update.
  bool ok = ctx != nullptr &&
            EVP_DecryptInit_ex2(ctx, nullptr, nullptr, nonce.data(), nullptr) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(GCM_TAG_SIZE),
                                buffer.data() + n) == 1 &&
            EVP_DecryptUpdate(ctx, buffer.data(), &length, buffer.data(), static_cast<int>(n)) == 1 &&
            static_cast<std::size_t>(length) == n &&
            EVP_DecryptFinal_ex(ctx, buffer.data() + n, &length) == 1;
  if (!ok) {
    // Unauthenticated plaintext must not linger in memory handed back to the allocator.
    wipe(buffer);
    return std::nullopt;
  }
  buffer.resize(n);
  return buffer;
}

std::optional<HopMac> resume_mac(const HopKey& file_key, std::uint64_t index) noexcept {
  const auto position = be64(index);
  return hop_mac(file_key, HOP_RESUME_LABEL, position);
}

// Feeding the same plaintext in pieces to the state from resume_mac gives the same tag.
std::optional<Digest> resume_tag(const HopKey& file_key, std::uint64_t index,
                                 std::span<const std::uint8_t> plaintext) noexcept {
  auto mac = resume_mac(file_key, index);
  if (!mac || !mac->update(plaintext)) return std::nullopt;
  return mac->finish();
}

std::optional<HopKey> decode_hop_key(std::string_view text) {
  if (text.size() != HOP_KEY_TEXT_SIZE) return std::nullopt;
  std::array<std::uint8_t, HOP_KEY_SIZE> out{};
  std::uint32_t accumulator = 0;
  int bits = 0;
  std::size_t written = 0;
  // The last character holds the two unused bits: 'E' (4) may end a key, 'B' (1) may not. This
  // leaves one accepted text per key.
  int last_value = 0;
  bool ok = true;
  for (char c : text) {
    const int value = base64url_value(c);
    if (value < 0) {
      ok = false;
      break;
    }
    last_value = value;
    // At most 6 bits are left over before 6 more arrive, so 16 bits suffice. The count runs 6, 12,
    // 10, 8, giving three bytes for four characters.
    accumulator = ((accumulator << 6) | static_cast<std::uint32_t>(value)) & 0xffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = static_cast<std::uint8_t>((accumulator >> bits) & 0xff);
    }
  }
  // 43 characters carry 258 bits: 32 bytes and two unused low bits, which must be zero.
  ok = ok && written == HOP_KEY_SIZE && (last_value & 0x3) == 0;
  std::optional<HopKey> key;
  if (ok) key.emplace(out);
  wipe(out);
  OPENSSL_cleanse(&accumulator, sizeof accumulator);
  return key;
}

// Affects the whole process, but contexts that already exist keep working.
void testing::fail_crypto(bool fail) noexcept { crypto_failing.store(fail, std::memory_order_relaxed); }

}  // namespace kelvoran_hop
