/*
 * Builds encrypted chunk objects from generated file content and shares them through a cache
 * bounded by bytes. A request first looks for a finished object, then for one being made by
 * another thread, and only then makes its own. Key and nonce both follow from the file key and
 * chunk index, so an evicted object can be rebuilt identically.
 */
#include "chunk_objects.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <kelvoran_hop/protocol.hpp>

#include "demo_service/file_content.hpp"

namespace demo_service {
namespace {

using kelvoran_hop::CHUNK_OVERHEAD;
using kelvoran_hop::GCM_NONCE_SIZE;
using kelvoran_hop::GCM_TAG_SIZE;
using kelvoran_hop::HOP_CHUNK_SIZE;
using kelvoran_hop::HOP_MAX_CHUNK_INDEX;

// Writes the most significant byte first: 0x0102 becomes six zero bytes, then 01 02.
void put_be64(std::uint64_t v, std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// HMAC-SHA256 keyed with the file key over prefix ‖ chunk label ‖ be64(index).
std::array<std::uint8_t, 32> chunk_key(const FileKey& key, std::uint64_t index) {
  const std::string label =
      std::string(kelvoran_hop::HOP_DOMAIN_PREFIX) + std::string(kelvoran_hop::HOP_CHUNK_LABEL);
  std::vector<std::uint8_t> input(label.size() + 8);
  std::copy(label.begin(), label.end(), input.begin());
  put_be64(index, input.data() + label.size());

  std::array<std::uint8_t, 32> out{};
  std::size_t out_len = 0;
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                input.data(), input.size(), out.data(), out.size(), &out_len) == nullptr ||
      out_len != out.size()) {
    fail("HMAC-SHA256 failed");
  }
  return out;
}

// A fixed nonce per (key, index): an object made again after leaving the cache is byte for
// byte the one served before, so a client resuming by Range still gets one object.
std::array<std::uint8_t, GCM_NONCE_SIZE> chunk_nonce(const FileKey& key, std::uint64_t index) {
  // 32 bytes of file key, not the chunk key, followed by the 8-byte index. The nonce is the front
  // of this input's SHA-256 digest.
  std::uint8_t input[40];
  std::copy(key.begin(), key.end(), input);
  put_be64(index, input + 32);
  std::uint8_t digest[32];
  unsigned len = 0;
  EVP_Digest(input, sizeof input, digest, &len, EVP_sha256(), nullptr);
  std::array<std::uint8_t, GCM_NONCE_SIZE> nonce{};
  std::copy(digest, digest + GCM_NONCE_SIZE, nonce.begin());
  return nonce;
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::uint64_t chunk_length(std::uint64_t size, std::uint64_t index) {
  // Checked before the multiplication, so the product is formed only for indexes below the limit.
  if (index >= HOP_MAX_CHUNK_INDEX) return 0;
  const std::uint64_t start = index * HOP_CHUNK_SIZE;
  if (start >= size) return 0;
  // The last chunk may be short: a size of two chunks plus 5 bytes gives 5 for index 2. An exact
  // multiple has no empty chunk at the end, and an empty file has no chunks.
  return std::min(size - start, HOP_CHUNK_SIZE);
}

std::vector<std::uint8_t> make_chunk_object(const FileKey& key, std::int64_t file_id,
                                            std::uint64_t size, std::uint64_t index,
                                            std::uint64_t aad_size) {
  const std::uint64_t n = chunk_length(size, index);
  if (n == 0) fail("chunk index out of range");
  std::vector<std::uint8_t> object(n + CHUNK_OVERHEAD);
  // The plaintext goes straight into the front of the result and is encrypted in place below,
  // leaving room behind it for tag and nonce.
  generate_file_bytes(file_id, index * HOP_CHUNK_SIZE, std::span(object.data(), n));

  auto ckey = chunk_key(key, index);
  const auto nonce = chunk_nonce(key, index);
  std::uint8_t aad[16];
  // The additional data is the file size, then the index, both big-endian. A decryptor that
  // assumes another size or position fails the tag check.
  put_be64(aad_size, aad);
  put_be64(index, aad + 8);

  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx{EVP_CIPHER_CTX_new()};
  int len = 0;
  // The order matters: the cipher is chosen first, the nonce length set next, and only then are
  // key and nonce loaded. The additional data goes in before the plaintext, and the tag can be
  // read only after the final call. The chain stops at the first failure.
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, GCM_NONCE_SIZE, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, ckey.data(), nonce.data()) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, sizeof aad) == 1 &&
      EVP_EncryptUpdate(ctx.get(), object.data(), &len, object.data(), static_cast<int>(n)) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), object.data() + len, &len) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, GCM_TAG_SIZE, object.data() + n) == 1;
  // Runs before the result is checked, so the chunk key is wiped on failure as well.
  OPENSSL_cleanse(ckey.data(), ckey.size());
  if (!ok) fail("AES-256-GCM encryption failed");
  std::copy(nonce.begin(), nonce.end(), object.begin() + static_cast<std::ptrdiff_t>(n + GCM_TAG_SIZE));
  return object;
}

ChunkObjectCache::ChunkObjectCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

ChunkObject ChunkObjectCache::get(const FileKey& key, std::int64_t file_id, std::uint64_t size,
                                  std::uint64_t index) {
  // All inputs of the object are in the id, so a changed key or size never finds an older object.
  const Id id{key, file_id, size, index};
  std::promise<ChunkObject> promise;
  std::shared_future<ChunkObject> waiting;
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(id); it != entries_.end()) {
      // Moves the node to the front without copying it, which keeps the iterator stored in the
      // entry valid.
      ages_.splice(ages_.begin(), ages_, it->second.age);
      return it->second.object;
    }
    if (auto it = pending_.find(id); it != pending_.end()) {
      // Only the future is taken here. Waiting with the mutex held would block the maker, which
      // needs it to publish the object.
      waiting = it->second;
    } else {
      pending_.emplace(id, promise.get_future().share());
    }
  }
  // Another request is making this very object; waiting for it costs less than making it twice.
  if (waiting.valid()) return waiting.get();

  ChunkObject object;
  try {
    object = std::make_shared<const std::vector<std::uint8_t>>(
        make_chunk_object(key, file_id, size, index, size));
  } catch (...) {
    std::lock_guard lock(mutex_);
    // Waiting callers get the same exception. Erasing the pending entry lets a later request try
    // again.
    promise.set_exception(std::current_exception());
    pending_.erase(id);
    throw;
  }
  // One lock covers all three steps, so no other caller can look up the id between the erase and
  // the insert and start making it again.
  std::lock_guard lock(mutex_);
  promise.set_value(object);
  pending_.erase(id);
  insert(id, object);
  return object;
}

void ChunkObjectCache::insert(const Id& id, const ChunkObject& object) {
  // An object larger than the whole budget is still returned to its callers but not cached, and
  // evicts nothing.
  if (object->size() > budget_) return;
  // With a budget of 100 and 90 in use, adding 20 drops the oldest entries until at most 80
  // remain. Callers still holding a dropped object keep it alive through their shared pointer.
  while (used_ + object->size() > budget_ && !ages_.empty()) {
    auto oldest = entries_.find(ages_.back());
    used_ -= oldest->second.object->size();
    entries_.erase(oldest);
    ages_.pop_back();
  }
  // entries_ and ages_ must hold the same ids. The list node comes first because the entry stores
  // its iterator.
  ages_.push_front(id);
  entries_.emplace(id, Entry{object, ages_.begin()});
  used_ += object->size();
}

}  // namespace demo_service
