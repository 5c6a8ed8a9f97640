/*
 * Keeps items and files in two ordered maps behind one mutex and hands out copies, so callers
 * never hold references into the maps. Files are keyed by job id and then file id, and a file may
 * exist without a stored item; the item lookups then make up a titled placeholder. HOP files
 * stored without tokens get reproducible ones hashed from their ids.
 */
#include "catalog.hpp"

#include <array>
#include <string>

#include <openssl/evp.h>

#include "base64url.hpp"

namespace demo_service {
namespace {

// The label keeps the version and the key of one file different. The 32-byte digest encodes to 43
// characters, and the same ids give the same token on every run.
std::string derived_token(std::string_view label, std::int64_t job_id, std::int64_t file_id) {
  const std::string input =
      std::string(label) + ":" + std::to_string(job_id) + ":" + std::to_string(file_id);
  std::array<std::uint8_t, 32> digest{};
  unsigned len = 0;
  EVP_Digest(input.data(), input.size(), digest.data(), &len, EVP_sha256(), nullptr);
  return base64url_encode(digest);
}

}  // namespace

std::string derived_hop_version(std::int64_t job_id, std::int64_t file_id) {
  return derived_token("version", job_id, file_id);
}

std::string derived_hop_key(std::int64_t job_id, std::int64_t file_id) {
  return derived_token("key", job_id, file_id);
}

void Catalog::add_item(Item item) {
  std::lock_guard lock(mutex_);
  items_[item.id] = std::move(item);
}

void Catalog::add_file(FileEntry entry) {
  // Tokens supplied by the caller stay as they are, and each missing one is filled on its own.
  // This needs no shared state, so it runs before the lock is taken.
  if (entry.hop && entry.hop_version.empty()) {
    entry.hop_version = derived_hop_version(entry.job_id, entry.file_id);
  }
  if (entry.hop && entry.hop_key.empty()) {
    entry.hop_key = derived_hop_key(entry.job_id, entry.file_id);
  }
  std::lock_guard lock(mutex_);
  files_[{entry.job_id, entry.file_id}] = std::move(entry);
}

void Catalog::remove_file(std::int64_t job_id, std::int64_t file_id) {
  std::lock_guard lock(mutex_);
  files_.erase({job_id, file_id});
}

void Catalog::clear() {
  std::lock_guard lock(mutex_);
  items_.clear();
  files_.clear();
}

std::optional<FileEntry> Catalog::file(std::int64_t job_id, std::int64_t file_id) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find({job_id, file_id});
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::vector<FileEntry> Catalog::files_of(std::int64_t job_id) const {
  std::lock_guard lock(mutex_);
  std::vector<FileEntry> out;
  // Keys sort by job id first, so the smallest possible file id finds the start of the job's run,
  // and the loop stops at the next job.
  for (auto it = files_.lower_bound({job_id, INT64_MIN});
       it != files_.end() && it->first.first == job_id; ++it) {
    out.push_back(it->second);
  }
  return out;
}

std::optional<Item> Catalog::item(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  if (auto it = items_.find(id); it != items_.end()) return it->second;
  // Unlike items(), this also answers for a negative id when a file is stored under it.
  for (const auto& [key, entry] : files_) {
    if (key.first == id) return Item{.id = id, .title = "Item " + std::to_string(id)};
  }
  return std::nullopt;
}

std::vector<Item> Catalog::items() const {
  std::lock_guard lock(mutex_);
  std::map<std::int64_t, Item> all = items_;
  for (const auto& [key, entry] : files_) {
    // An upscale is filed under its negated id; it is no item of the list.
    if (key.first < 0) continue;
    // try_emplace leaves a stored item alone, and a job with several files gets one placeholder.
    all.try_emplace(key.first, Item{.id = key.first, .title = "Item " + std::to_string(key.first)});
  }
  std::vector<Item> out;
  for (auto& [id, item] : all) out.push_back(std::move(item));
  return out;
}

}  // namespace demo_service
