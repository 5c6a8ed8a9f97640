/*
 * Keeps the upscale packs and the comparison state of their files in memory, behind one mutex, and
 * fills them for the demo run. Readers get copies, so a caller can go through them without the
 * lock, and changes go through add, set_compare or the update template. add_pack_to joins the
 * packs to the file catalog: what the user owns or has bought is also filed there for download.
 * Its order counts, since it reads the pack before moving it into the store.
 */
#include "pack_catalog.hpp"

#include <regex>

#include "demo_service/server.hpp"
#include "service_state.hpp"

namespace demo_service {

// Upscale 5001 with the title "Harbour night: the pier.mp4" becomes "Upscale 5001 - Harbour night_
// the pier.mp4". A title with nothing left after trimming gives just "Upscale 5001.mp4".
std::string upscale_file_name(const UpscaleEntry& upscale) {
  // As the program cleans a title: no ".mp4" at the end, runs of other characters as one "_".
  std::string title = std::regex_replace(upscale.title, std::regex(R"(\.mp4$)", std::regex::icase), "");
  // Works on bytes, so a letter outside ASCII also turns into "_". What remains is plain ASCII,
  // and the cut to 50 below cannot split a character.
  title = std::regex_replace(title, std::regex(R"([^A-Za-z0-9 ._()\-]+)"), "_");
  const auto first = title.find_first_not_of(' ');
  const auto last = title.find_last_not_of(' ');
  title = first == std::string::npos ? "" : title.substr(first, last - first + 1);
  if (title.size() > 50) title.resize(50);
  return "Upscale " + std::to_string(upscale.id) + (title.empty() ? "" : " - " + title) + ".mp4";
}

void PackCatalog::add(PackEntry pack) {
  std::lock_guard lock(mutex_);
  // std::move is only a cast, so pack.id is still intact when the key is read. A pack with a known
  // id replaces the old one.
  packs_[pack.id] = std::move(pack);
}

void PackCatalog::clear() {
  std::lock_guard lock(mutex_);
  packs_.clear();
  // Comparisons are keyed by file id alone and would otherwise attach to a later pack that uses
  // the same ids.
  compares_.clear();
}

std::vector<PackEntry> PackCatalog::packs() const {
  std::lock_guard lock(mutex_);
  std::vector<PackEntry> out;
  for (const auto& [id, pack] : packs_) out.push_back(pack);
  return out;
}

std::optional<PackEntry> PackCatalog::pack(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = packs_.find(id);
  if (it == packs_.end()) return std::nullopt;
  return it->second;
}

// Searches the packs by ascending id, so the lowest pack wins if an upscale is listed in two.
std::optional<std::int64_t> PackCatalog::pack_of(std::int64_t upscale_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, pack] : packs_) {
    for (const auto& upscale : pack.upscales) {
      if (upscale.id == upscale_id) return id;
    }
  }
  return std::nullopt;
}

// A file that was never compared has no entry and reads as the default state, "none".
CompareState PackCatalog::compare(std::int64_t file_id) const {
  std::lock_guard lock(mutex_);
  const auto it = compares_.find(file_id);
  return it == compares_.end() ? CompareState{} : it->second;
}

void PackCatalog::set_compare(std::int64_t file_id, CompareState state) {
  std::lock_guard lock(mutex_);
  compares_[file_id] = std::move(state);
}

bool PackCatalog::take_email_prompt() {
  std::lock_guard lock(mutex_);
  // std::exchange hands back the old value while setting the flag, so under the lock exactly one
  // caller gets true.
  return !std::exchange(email_prompted_, true);
}

void add_pack_to(ServiceState& state, PackEntry pack) {
  for (const auto& upscale : pack.upscales) {
    // Of pack 201 below, 5001 (owned) and 5002 (bought) are filed, as jobs -5001 and -5002; 5003
    // is not.
    if (!upscale.owned && !upscale.bought) continue;
    // Filed under the negated id, as the program asks for an upscale by HOP.
    state.catalog.add_file({.job_id = -upscale.id, .file_id = upscale.id,
                            .name = upscale_file_name(upscale), .size = upscale.size, .hop = true});
  }
  state.packs.add(std::move(pack));
}

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

}  // namespace

// The name and user id are copied into packs 202 and 204, which makes them the user's own. An
// account set afterwards would not change them.
void seed_demo_packs(Server& server) {
  const Account account = server.account();
  const std::string me = account.user_id;
  server.add_pack({.id = 201, .title = "Harbour nights remastered", .type = "Movie or Movie Scene",
                      .username = "lumen", .user_id = "2001", .subscribed = true, .chat_messages = 6,
                      .upscales = {{.id = 5001, .title = "Harbour night: the pier.mp4", .size = 6 * MiB + 17,
                                    .owned = true},
                                   {.id = 5002, .title = "Harbour night - lanterns", .size = 4 * MiB + 3,
                                    .bought = true, .wishlisted = true},
                                   {.id = 5003, .title = "Harbour night - fog", .size = 5 * MiB}}});
  server.add_pack({.id = 202, .title = "My studio upscales", .type = "Star pack",
                      .username = account.name, .user_id = me, .in_progress = 1,
                      .in_progress_total = 4,
                      .upscales = {{.id = 5011, .title = "Studio take 1", .size = 3 * MiB + 9, .owned = true},
                                   {.id = 5012, .title = "Studio take 2", .size = 3 * MiB + 21, .owned = true}}});
  server.add_pack({.id = 203, .title = "Alpine rip scenes", .type = "SiteRip scene", .username = "ridge",
                      .user_id = "2002",
                      .upscales = {{.id = 5021, .title = "Ridge descent", .size = 2 * MiB, .wishlisted = true}}});
  server.add_pack({.id = 204, .title = "Old drafts", .type = "Other pack", .username = account.name,
                      .user_id = me, .in_archive = true,
                      .upscales = {{.id = 5031, .title = "Draft cut", .size = MiB + 5, .owned = true}}});
  server.add_pack({.id = 205, .title = "Withdrawn collection", .type = "Other pack", .username = "gone",
                      .user_id = "2003", .removed = true,
                      .upscales = {{.id = 5041, .title = "Withdrawn clip", .size = MiB}}});
  server.add_pack({.id = 206, .title = "After dark", .type = "Star pack", .username = "velvet",
                      .user_id = "2004", .adult = true, .bypass_enhance = true,
                      .upscales = {{.id = 5051, .title = "After dark opening", .size = 2 * MiB + 1}}});
}

}  // namespace demo_service
