// HOP chunk objects as storage serves them: AES-256-GCM under a chunk key derived from the
// file key, laid out as ciphertext, tag, nonce. Made here with OpenSSL straight from the
// protocol constants, independently of the client's own code, so that a wrong derivation on
// either side fails the tests. Objects are cached (least recently used dropped first) so that
// serving a large file many times costs one encryption per chunk.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <future>
#include <string>
#include <tuple>
#include <vector>

namespace demo_service {

using ChunkObject = std::shared_ptr<const std::vector<std::uint8_t>>;
using FileKey = std::array<std::uint8_t, 32>;

// Plaintext length of chunk `index` of a file of `size` bytes; 0 when the index is not valid.
std::uint64_t chunk_length(std::uint64_t size, std::uint64_t index);

// Chunk object `index` of generated file `file_id` (plaintext from the real `size`), with
// `aad_size` as the file size in the additional data (the real size unless faking).
std::vector<std::uint8_t> make_chunk_object(const FileKey& key, std::int64_t file_id,
                                            std::uint64_t size, std::uint64_t index,
                                            std::uint64_t aad_size);

class ChunkObjectCache {
 public:
  explicit ChunkObjectCache(std::size_t budget_bytes);
  ChunkObject get(const FileKey& key, std::int64_t file_id, std::uint64_t size,
                  std::uint64_t index);

 private:
  using Id = std::tuple<FileKey, std::int64_t, std::uint64_t, std::uint64_t>;
  struct Entry {
    ChunkObject object;
    std::list<Id>::iterator age;
  };
  void insert(const Id& id, const ChunkObject& object);

  std::size_t budget_;
  std::size_t used_ = 0;
  std::mutex mutex_;
  std::map<Id, Entry> entries_;
  std::list<Id> ages_;  // most recent first
  std::map<Id, std::shared_future<ChunkObject>> pending_;
};

}  // namespace demo_service
