// Decrypts and tags 256 MiB of 8 MiB chunk objects with decrypt_chunk + resume_tag, and the same
// work with a bare OpenSSL loop (key derivation, in-place AES-256-GCM, HMAC of the plaintext),
// in the same run. Prints the throughput ratio ours / bare (1.0 = no overhead).
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelvoran_hop/chunk_crypto.hpp"

using namespace kelvoran_hop;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t CHUNKS = 32;
// The size also goes into the authenticated data of each chunk, so encryption and both decryption
// loops must use this same value.
constexpr std::uint64_t FILE_SIZE = CHUNKS * HOP_CHUNK_SIZE;

// Writes v in 8 bytes with the most significant first, filling from the back: 258 ends in the
// bytes 1 and 2, after six zeros.
void be64(std::uint8_t* out, std::uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) out[i] = static_cast<std::uint8_t>(v);
}

// HMAC-SHA256 over the domain prefix, the label, the index in 8 bytes and then the data, if there
// is any. It makes both the chunk key, without data, and the resume tag, over the plaintext; the
// label keeps the two apart.
std::array<std::uint8_t, 32> derive(const std::array<std::uint8_t, 32>& key, std::string_view label,
                                    std::uint64_t index, const std::uint8_t* data, std::size_t n) {
  // Fetched once, during the first encrypt call, so the algorithm lookup stays out of the timed
  // loops.
  static EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(hmac);
  // The OSSL_PARAM constructor wants a non-const pointer, hence the local array; a size of 0 makes
  // it measure the string itself.
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  std::uint8_t position[8];
  be64(position, index);
  EVP_MAC_init(ctx, key.data(), 32, params);
  EVP_MAC_update(ctx, reinterpret_cast<const std::uint8_t*>(HOP_DOMAIN_PREFIX.data()), HOP_DOMAIN_PREFIX.size());
  EVP_MAC_update(ctx, reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
  EVP_MAC_update(ctx, position, 8);
  if (n) EVP_MAC_update(ctx, data, n);
  std::array<std::uint8_t, 32> out{};
  std::size_t len = 0;
  EVP_MAC_final(ctx, out.data(), &len, out.size());
  EVP_MAC_CTX_free(ctx);
  return out;
}

// Lays an object out as ciphertext, 16-byte tag and 12-byte nonce, the order that bare() reads
// back. CHUNK_OVERHEAD therefore has to be 28.
Bytes encrypt(const std::array<std::uint8_t, 32>& file_key, std::uint64_t index) {
  Bytes plain(HOP_CHUNK_SIZE);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + index);
  const auto key = derive(file_key, HOP_CHUNK_LABEL, index, nullptr, 0);
  std::uint8_t nonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, static_cast<std::uint8_t>(index)};
  // File size and index are authenticated but not stored in the object, so a chunk opened under
  // another index or file size fails its tag check.
  std::uint8_t aad[16];
  be64(aad, FILE_SIZE);
  be64(aad + 8, index);
  Bytes out(plain.size() + CHUNK_OVERHEAD);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
  // A null output pointer tells OpenSSL that the input is additional data and not plaintext.
  EVP_EncryptUpdate(ctx, nullptr, &len, aad, 16);
  EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + plain.size(), &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  std::memcpy(out.data() + plain.size() + 16, nonce, 12);
  return out;
}

// The same work without the library: derive, decrypt in place, tag.
bool bare(const std::array<std::uint8_t, 32>& file_key, std::uint64_t index, Bytes& object,
          std::array<std::uint8_t, 32>& tag) {
  // Here n is the plaintext length, so the tag starts at n and the nonce at n + 16.
  const std::size_t n = object.size() - CHUNK_OVERHEAD;
  auto key = derive(file_key, HOP_CHUNK_LABEL, index, nullptr, 0);
  std::uint8_t aad[16];
  be64(aad, FILE_SIZE);
  be64(aad + 8, index);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  // The tag has to be set before the final call, which compares it. Decrypted bytes are already in
  // the object by then, so they count only if ok is true.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), object.data() + n + 16) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &len, aad, 16) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, object.data() + n) == 1 &&
            EVP_DecryptUpdate(ctx, object.data(), &len, object.data(), static_cast<int>(n)) == 1 &&
            EVP_DecryptFinal_ex(ctx, object.data() + n, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  // Cuts off tag and nonce; shrinking a vector does not reallocate, so the plaintext stays in the
  // buffer it was decrypted in.
  object.resize(n);
  tag = derive(file_key, HOP_RESUME_LABEL, index, object.data(), n);
  return ok;
}

}  // namespace

int main() {
  std::array<std::uint8_t, 32> key_bytes{};
  for (std::size_t i = 0; i < 32; ++i) key_bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  const HopKey key(key_bytes);
  std::vector<Bytes> objects;
  for (std::uint64_t i = 0; i < CHUNKS; ++i) objects.push_back(encrypt(key_bytes, i));

  double best_ours = 1e9, best_bare = 1e9;
  // Collects a byte of each tag and is printed at the end, so the compiler cannot drop the tag
  // work as unused. Each round adds the bytes of both loops, so equal tags cancel out to 0.
  std::uint8_t sink = 0;
  for (int round = 0; round < 9; ++round) {
    // Decryption uses up its input, so each loop gets new copies, made before its clock starts.
    std::vector<Bytes> work = objects;
    // Both loops keep their plaintexts until after the clock stops, so neither pays for freeing.
    std::vector<Bytes> plaintexts(CHUNKS);
    auto start = Clock::now();
    for (std::uint64_t i = 0; i < CHUNKS; ++i) {
      auto plain = decrypt_chunk(key, FILE_SIZE, i, std::move(work[i]));
      if (!plain) return std::fprintf(stderr, "decrypt_chunk failed\n"), 1;
      sink ^= (*resume_tag(key, i, *plain))[0];
      plaintexts[i] = std::move(*plain);
    }
    // The fastest round is kept, since other load on the machine can only make a round slower.
    best_ours = std::min(best_ours, std::chrono::duration<double>(Clock::now() - start).count());

    work = objects;
    start = Clock::now();
    for (std::uint64_t i = 0; i < CHUNKS; ++i) {
      std::array<std::uint8_t, 32> tag{};
      if (!bare(key_bytes, i, work[i], tag)) return std::fprintf(stderr, "bare decrypt failed\n"), 1;
      sink ^= tag[0];
    }
    best_bare = std::min(best_bare, std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double mib = static_cast<double>(FILE_SIZE) / (1 << 20);
  std::printf("chunk pipeline, 256 MiB in 8 MiB chunks (best of 9), check byte %u\n", sink);
  std::printf("  ours (decrypt_chunk + resume_tag): %8.1f MiB/s\n", mib / best_ours);
  std::printf("  bare OpenSSL loop:                 %8.1f MiB/s\n", mib / best_bare);
  // Throughput is the inverse of time, so the times are divided the other way round: 0.10 s bare
  // and 0.125 s ours give 0.8.
  std::printf("  ratio ours / bare: %.3f\n", best_bare / best_ours);
  return 0;
}
