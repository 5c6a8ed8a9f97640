// The chunk objects here are made with OpenSSL directly, from the constants of the format, so
// that a wrong derivation in the code under test cannot cancel itself out.
// ctest-labels: tsan
#include "kelvoran_hop/chunk_crypto.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <numeric>
#include <string>

namespace kelvoran_hop {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, 32> test_key_bytes() {
  std::array<std::uint8_t, 32> key{};
  std::iota(key.begin(), key.end(), std::uint8_t{0x40});
  return key;
}

void append_be64(Bytes& out, std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::array<std::uint8_t, 32> reference_hmac(const std::array<std::uint8_t, 32>& key, const Bytes& data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &length);
  return out;
}

std::array<std::uint8_t, 32> reference_chunk_key(const std::array<std::uint8_t, 32>& file_key,
                                                 std::uint64_t index) {
  const std::string label = std::string(HOP_DOMAIN_PREFIX) + std::string(HOP_CHUNK_LABEL);
  Bytes input(label.begin(), label.end());
  append_be64(input, index);
  EXPECT_EQ(input.size(), 30u);
  return reference_hmac(file_key, input);
}

Bytes plaintext_of(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 9));
  return out;
}

// ciphertext || tag || nonce, with AAD be64(aad_size) || be64(aad_index)
Bytes reference_chunk_object(const std::array<std::uint8_t, 32>& file_key, std::uint64_t key_index,
                             std::uint64_t aad_size, std::uint64_t aad_index, const Bytes& plaintext) {
  const auto key = reference_chunk_key(file_key, key_index);
  const std::array<std::uint8_t, 12> nonce{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12};
  Bytes aad;
  append_be64(aad, aad_size);
  append_be64(aad, aad_index);
  Bytes out(plaintext.size() + 28);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
  EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size()));
  EVP_EncryptUpdate(ctx, out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + plaintext.size(), &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size());
  EVP_CIPHER_CTX_free(ctx);
  std::memcpy(out.data() + plaintext.size() + 16, nonce.data(), nonce.size());
  return out;
}

TEST(ChunkBounds, GeometryAtTheEdges) {
  struct Case {
    std::uint64_t size, index;
    bool valid;
    std::uint64_t length;
  } cases[] = {
      {0, 0, false, 0},
      {1, 0, true, 1},
      {8388608, 0, true, 8388608},
      {8388608, 1, false, 0},
      {8388609, 1, true, 1},
      {20 * 1048576ull, 2, true, 4 * 1048576ull},
      {20 * 1048576ull, 3, false, 0},
      {UINT64_MAX, (1ull << 41) - 1, true, 8388607},  // the last chunk of the largest size
      {UINT64_MAX, 1ull << 41, false, 0},
      {UINT64_MAX, UINT64_MAX, false, 0},
  };
  for (const auto& c : cases) {
    const auto b = chunk_bounds(c.size, c.index);
    EXPECT_EQ(b.valid, c.valid) << c.size << " / " << c.index;
    if (c.valid) {
      EXPECT_EQ(b.length, c.length) << c.size << " / " << c.index;
    }
  }
}

TEST(DecryptChunk, ReferenceObjectDecryptsInPlace) {
  const HopKey key(test_key_bytes());
  const std::uint64_t size = 8388609;  // the second chunk holds one byte
  for (std::uint64_t index : {0ull, 1ull}) {
    const Bytes plain = plaintext_of(chunk_bounds(size, index).length, static_cast<std::uint8_t>(index));
    Bytes object = reference_chunk_object(test_key_bytes(), index, size, index, plain);
    if (index == 1) {
      EXPECT_EQ(object.size(), 29u);
    }
    const std::uint8_t* storage = object.data();
    auto result = decrypt_chunk(key, size, index, std::move(object));
    ASSERT_TRUE(result.has_value()) << index;
    EXPECT_EQ(*result, plain);
    EXPECT_EQ(result->data(), storage) << "decryption must reuse the receive buffer";
  }
}

TEST(DecryptChunk, RefusesWrongLengthsPositionsAndTampering) {
  const HopKey key(test_key_bytes());
  const std::uint64_t size = 3000;
  const Bytes plain = plaintext_of(3000, 1);
  const Bytes good = reference_chunk_object(test_key_bytes(), 0, size, 0, plain);

  struct Case {
    const char* what;
    Bytes object;
    std::uint64_t size, index;
  };
  Bytes longer = good;
  longer.push_back(0);
  Bytes shorter(good.begin(), good.end() - 1);
  Bytes flipped_cipher = good;
  flipped_cipher[10] ^= 1;
  Bytes flipped_tag = good;
  flipped_tag[3000 + 2] ^= 0x80;
  Bytes flipped_nonce = good;
  flipped_nonce[3000 + 16 + 5] ^= 1;
  const Case cases[] = {
      {"one byte too long", longer, size, 0},
      {"one byte too short", shorter, size, 0},
      {"tampered ciphertext", flipped_cipher, size, 0},
      {"tampered tag", flipped_tag, size, 0},
      {"tampered nonce", flipped_nonce, size, 0},
      {"made for another file size", reference_chunk_object(test_key_bytes(), 0, 3001, 0, plain), size, 0},
      {"made for another position", reference_chunk_object(test_key_bytes(), 0, size, 1, plain), size, 0},
      {"keyed for another index", reference_chunk_object(test_key_bytes(), 1, size, 0, plain), size, 0},
      {"index out of range", good, size, 1},
  };
  for (const auto& c : cases) {
    Bytes object = c.object;
    EXPECT_FALSE(decrypt_chunk(key, c.size, c.index, std::move(object)).has_value()) << c.what;
  }
  Bytes object = good;
  EXPECT_TRUE(decrypt_chunk(key, size, 0, std::move(object)).has_value());
}

TEST(ResumeTag, MatchesTheDerivationAndDependsOnTheIndex) {
  const HopKey key(test_key_bytes());
  const Bytes plain = plaintext_of(5000, 7);
  const std::string label = std::string(HOP_DOMAIN_PREFIX) + std::string(HOP_RESUME_LABEL);
  Bytes input(label.begin(), label.end());
  append_be64(input, 3);
  input.insert(input.end(), plain.begin(), plain.end());
  EXPECT_EQ(resume_tag(key, 3, plain), reference_hmac(test_key_bytes(), input));
  EXPECT_NE(resume_tag(key, 3, plain), resume_tag(key, 4, plain));
}

TEST(HopMac, FeedsPrefixLabelAndDataOnce) {
  const HopKey key(test_key_bytes());
  const Bytes data{1, 2, 3};
  auto mac = hop_mac(key, "LABEL", data);
  ASSERT_TRUE(mac.has_value());
  ASSERT_TRUE(mac->update(Bytes{4, 5}));
  Bytes input(HOP_DOMAIN_PREFIX.begin(), HOP_DOMAIN_PREFIX.end());
  for (char c : std::string_view("LABEL")) input.push_back(static_cast<std::uint8_t>(c));
  input.insert(input.end(), {1, 2, 3, 4, 5});
  EXPECT_EQ(mac->finish(), reference_hmac(test_key_bytes(), input));
  // A finished state refuses more input and a second finish instead of throwing.
  EXPECT_FALSE(mac->update(Bytes{6}));
  EXPECT_FALSE(mac->finish().has_value());
}

TEST(ChunkCrypto, AnOpenSslFailureIsNothing) {
  const HopKey key(test_key_bytes());
  const std::uint64_t size = 100;
  const Bytes object = reference_chunk_object(test_key_bytes(), 0, size, 0, plaintext_of(100, 1));
  testing::fail_crypto(true);
  Bytes copy = object;
  const bool decrypted = decrypt_chunk(key, size, 0, std::move(copy)).has_value();
  const bool tagged = resume_tag(key, 0, plaintext_of(100, 1)).has_value();
  const bool keyed = chunk_cipher(key, 0).has_value();
  testing::fail_crypto(false);
  EXPECT_FALSE(decrypted);
  EXPECT_FALSE(tagged);
  EXPECT_FALSE(keyed);
  copy = object;
  EXPECT_TRUE(decrypt_chunk(key, size, 0, std::move(copy)).has_value());
}

TEST(DecodeHopKey, AcceptsOnlyCanonicalUnpaddedBase64UrlOf32Bytes) {
  const std::string canonical = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8";  // bytes 0x40..0x5f
  auto decoded = decode_hop_key(canonical);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(std::equal(decoded->bytes().begin(), decoded->bytes().end(), test_key_bytes().begin()));

  const std::string base43(42, 'A');
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"all zero", base43 + "A", true},
      {"last char value 4", base43 + "E", true},
      {"last char value 60", base43 + "8", true},
      {"url-safe characters", std::string(41, '-') + "_" + "A", true},
      {"padded to 44", canonical + "=", false},
      {"42 characters", base43, false},
      {"44 characters", base43 + "AA", false},
      {"plus", std::string(41, 'A') + "+A", false},
      {"slash", std::string(41, 'A') + "/A", false},
      {"padding inside", std::string(41, 'A') + "=A", false},
      {"non-zero unused bits (B = 1)", base43 + "B", false},
      {"non-zero unused bits (D = 3)", base43 + "D", false},
      {"empty", "", false},
      {"NUL", std::string(42, 'A') + std::string(1, '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_hop_key(c.text).has_value(), c.ok) << c.what;
}

TEST(Wipe, ClearsKeysAndTextBuffers) {
  HopKey key(test_key_bytes());
  key.wipe();
  for (auto b : key.bytes()) EXPECT_EQ(b, 0);

  HopKey moved_from(test_key_bytes());
  HopKey target = std::move(moved_from);
  for (auto b : moved_from.bytes()) EXPECT_EQ(b, 0);
  EXPECT_EQ(target.bytes()[0], 0x40);

  std::string text = "secret key text";
  const char* storage = text.data();
  const std::size_t capacity = text.capacity();
  wipe(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.data(), storage);
  for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(storage[i], '\0');
}

TEST(ConstantTimeEqual, ComparesWholeRuns) {
  const Bytes a{1, 2, 3}, b{1, 2, 3}, c{1, 2, 4}, d{1, 2};
  EXPECT_TRUE(constant_time_equal(a, b));
  EXPECT_FALSE(constant_time_equal(a, c));
  EXPECT_FALSE(constant_time_equal(a, d));
}

}  // namespace
}  // namespace kelvoran_hop
