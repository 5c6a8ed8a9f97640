#include "app_config/asset_table.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace kelvoran::config {

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const unsigned char> blob,
                       std::span<const std::string_view> script_hashes)
    : entries_(entries), blob_(blob), script_hashes_(script_hashes) {}

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::ranges::lower_bound(entries_, key, {}, &AssetEntry::key);
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::span<const unsigned char> AssetTable::stored_bytes(const AssetEntry& entry) const {
  return blob_.subspan(entry.offset, entry.stored_size);
}

std::expected<std::string, std::string> AssetTable::read(const AssetEntry& entry) const {
  if (entry.offset > blob_.size() || entry.stored_size > blob_.size() - entry.offset)
    return std::unexpected("asset " + std::string(entry.key) + " lies outside the table");
  auto bytes = decompress_asset(stored_bytes(entry), entry.original_size);
  if (!bytes) return std::unexpected("asset " + std::string(entry.key) + ": " + bytes.error());
  return bytes;
}

std::expected<std::string, std::string> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::unexpected("asset " + std::string(key) + " not found");
  return read(*entry);
}

std::expected<std::string, std::string> decompress_asset(std::span<const unsigned char> stored,
                                                         std::uint64_t expected_size) {
  std::string out(expected_size, '\0');
  std::size_t decoded_size = out.size();
  auto* destination = reinterpret_cast<std::uint8_t*>(out.data());
  auto result = BrotliDecoderDecompress(stored.size(), stored.data(), &decoded_size, destination);
  // A stream longer than its recorded size also ends in an error here: the buffer is exact.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::unexpected("corrupt Brotli stream");
  if (decoded_size != expected_size) return std::unexpected("decompressed size differs from the table");
  return out;
}

}  // namespace kelvoran::config
