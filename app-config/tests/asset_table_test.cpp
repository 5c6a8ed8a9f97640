#include "app_config/asset_table.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace kelvoran::config {
const AssetTable& fixture_assets();  // generated from tests/fixture-dist by embed_assets
}

namespace {

namespace fs = std::filesystem;
using kelvoran::config::decompress_asset;
using kelvoran::config::fixture_assets;

// The fixture's source folder; ctest sets it (app-config/CMakeLists.txt).
std::map<std::string, std::string> fixture_files_on_disk() {
  std::map<std::string, std::string> files;
  const char* dist = std::getenv("KELVORAN_FIXTURE_DIST");
  if (dist == nullptr) {
    ADD_FAILURE() << "KELVORAN_FIXTURE_DIST names no folder; run the suite through ctest";
    return files;
  }
  const fs::path root = dist;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files["/" + entry.path().lexically_relative(root).generic_string()] = {
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char text[64] = {};
  int n = EVP_EncodeBlock(text, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(n)) + "'";
}

TEST(AssetTable, HoldsEveryBuildFileUnderItsSlashKeyByteForByte) {
  const auto& table = fixture_assets();
  auto on_disk = fixture_files_on_disk();

  std::map<std::string, std::string> embedded;
  for (const auto& entry : table.entries()) {
    auto bytes = table.read(entry);
    ASSERT_TRUE(bytes) << bytes.error();
    embedded[std::string(entry.key)] = *bytes;
  }
  // Includes an empty file, binary bytes, a space and a non-ASCII letter in a name.
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(std::ranges::is_sorted(table.entries(), {}, &kelvoran::config::AssetEntry::key));
}

TEST(AssetTable, StoresEachFileAsOneBrotliStream) {
  const auto& table = fixture_assets();
  const auto* entry = table.find("/assets/md/prompts/bytes.webp");
  ASSERT_NE(entry, nullptr);
  auto stored = table.stored_bytes(*entry);
  EXPECT_EQ(stored.size(), entry->stored_size);
  auto plain = decompress_asset(stored, entry->original_size);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->size(), 768u);
}

TEST(AssetTable, LooksUpByExactKeyOnly) {
  const auto& table = fixture_assets();
  EXPECT_NE(table.find("/index.html"), nullptr);
  EXPECT_NE(table.find("/assets/with space.js"), nullptr);
  EXPECT_NE(table.find("/assets/na\xc3\xafve.svg"), nullptr);
  for (const char* key : {"index.html", "/INDEX.HTML", "/index.html/", "/", "", "/assets",
                          "/assets/", "/jobs"}) {
    EXPECT_EQ(table.find(key), nullptr) << key;
  }
  auto missing = table.read("/jobs");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "asset /jobs not found");
}

TEST(AssetTable, ListsTheSortedSha256OfEveryJavaScriptModule) {
  const auto& table = fixture_assets();
  std::vector<std::string> expected;
  for (const auto& [key, bytes] : fixture_files_on_disk())
    if (key.ends_with(".js")) expected.push_back(sha256_source(bytes));
  std::ranges::sort(expected);

  std::vector<std::string> listed(table.script_hashes().begin(), table.script_hashes().end());
  EXPECT_EQ(listed, expected);
  for (const auto& hash : listed) EXPECT_EQ(hash.size(), 53u) << hash;
  EXPECT_TRUE(table.inline_script_hashes().empty());
}

std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(DecompressAsset, RefusesStreamsThatDoNotMatchTheTable) {
  const std::string text = "export const answer = 42;\n";
  const std::string good = brotli(text);
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::string stored;
    std::uint64_t size;
    bool ok;
  };
  const Case cases[] = {
      {"intact", good, text.size(), true},
      {"recorded size too small", good, text.size() - 1, false},
      {"recorded size too large", good, text.size() + 1, false},
      {"truncated stream", good.substr(0, good.size() - 2), text.size(), false},
      {"empty input", "", text.size(), false},
      {"not Brotli", "plainly not a stream", text.size(), false},
  };
  for (const auto& c : cases) {
    auto result = decompress_asset(bytes_of(c.stored), c.size);
    EXPECT_EQ(result.has_value(), c.ok) << c.name;
    if (c.ok && result) {
      EXPECT_EQ(*result, text);
    }
  }
  // A bit flipped in the middle either fails to decode or decodes to other bytes, never to
  // the original silently.
  auto damaged = decompress_asset(bytes_of(flipped), text.size());
  EXPECT_TRUE(!damaged || *damaged != text);
}

}  // namespace
