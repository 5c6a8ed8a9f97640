// Upscale packs of the stand-in: each pack holds upscales (AI-enhanced videos); an upscale the
// user owns or bought is a real download, filed in the catalog as file (-id, id) so that the
// direct path and HOP serve it like any other file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo_service {

struct UpscaleEntry {
  std::int64_t id = 0;
  std::string title{};
  std::uint64_t size = 0;
  bool owned = false;   // is_current_user_owner
  bool bought = false;  // is_current_user_bought
  bool wishlisted = false;
  bool drive_fail = false;
};

struct PackEntry {
  std::int64_t id = 0;
  std::string title{};
  std::string type = "Other pack";  // "Star pack", "Movie or Movie Scene", "SiteRip scene"
  std::string username = "Demo User";
  std::string user_id{};  // the creator; the account's user id makes it the user's own pack
  std::string created_at = "2026-11-02T10:00:00Z";
  std::string latest_file_added_at = "2026-12-20T08:30:00Z";
  bool adult = false;
  bool subscribed = false;
  bool in_archive = false;
  bool removed = false;
  bool bypass_enhance = false;
  std::int64_t in_progress = 0;        // files still being enhanced
  std::int64_t in_progress_total = 0;  // files of the current enhancement run
  std::int64_t chat_messages = 0;      // also one Hub conversation about the pack
  nlohmann::json compare_clips = nlohmann::json::array();
  std::vector<UpscaleEntry> upscales{};
};

// The file name the program gives an upscale it downloads directly; HOP answers the same name.
std::string upscale_file_name(const UpscaleEntry& upscale);

}  // namespace demo_service
