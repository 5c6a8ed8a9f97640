// The front end's files as the executable carries them: each one a Brotli stream, looked up by
// its path with a leading "/" ("/index.html", "/assets/index-abc123.js"). The table is constant
// data generated at build time (tools/embed_assets.cpp); reading a file decompresses it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvoran::config {

struct AssetEntry {
  std::string_view key;
  std::uint64_t offset = 0;         // into the table's blob
  std::uint64_t stored_size = 0;    // compressed bytes
  std::uint64_t original_size = 0;  // bytes once decompressed
};

class AssetTable {
 public:
  // `entries` must be sorted by key; `blob` holds every entry's stored bytes.
  AssetTable(std::span<const AssetEntry> entries, std::span<const unsigned char> blob,
             std::span<const std::string_view> script_hashes);

  // Exact-key lookup.
  const AssetEntry* find(std::string_view key) const;

  // The stored (compressed) bytes of an entry.
  std::span<const unsigned char> stored_bytes(const AssetEntry& entry) const;

  // The decompressed file, or why it could not be produced.
  std::expected<std::string, std::string> read(const AssetEntry& entry) const;
  std::expected<std::string, std::string> read(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return entries_; }

  // "'sha256-<base64>'" of every JavaScript module, sorted; content-security-policy sources.
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }

  // Hashes of inline scripts per page; the build's pages have none.
  std::span<const std::string_view> inline_script_hashes() const { return {}; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const unsigned char> blob_;
  std::span<const std::string_view> script_hashes_;
};

// Decompresses one stored Brotli stream that must yield exactly `expected_size` bytes.
std::expected<std::string, std::string> decompress_asset(std::span<const unsigned char> stored,
                                                         std::uint64_t expected_size);

}  // namespace kelvoran::config
