// The upscale packs the stand-in knows, the user's wishlist and subscriptions among them, and
// the state of each file's comparison.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "demo_service/packs.hpp"

namespace demo_service {

struct ServiceState;
class Server;

// One file's comparison: "none", "queued", "generating", "ready", "rendering", "published".
struct CompareState {
  std::string state = "none";
  int progress = 0;
  std::vector<int> frames{};    // frame numbers taken so far
  std::vector<int> selected{};  // the frames chosen for the clip
};

class PackCatalog {
 public:
  void add(PackEntry pack);
  void clear();
  std::vector<PackEntry> packs() const;  // by id
  std::optional<PackEntry> pack(std::int64_t id) const;
  // Changes one pack in place; false when there is none.
  template <class F>
  bool update(std::int64_t id, F&& change) {
    std::lock_guard lock(mutex_);
    const auto it = packs_.find(id);
    if (it == packs_.end()) return false;
    change(it->second);
    return true;
  }
  // The pack an upscale belongs to, or nullopt.
  std::optional<std::int64_t> pack_of(std::int64_t upscale_id) const;

  CompareState compare(std::int64_t file_id) const;
  void set_compare(std::int64_t file_id, CompareState state);

  // Whether the next subscription should ask for the e-mail preferences (only the first does).
  bool take_email_prompt();

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, PackEntry> packs_;
  std::map<std::int64_t, CompareState> compares_;
  bool email_prompted_ = false;
};

// Files the pack's owned and bought upscales in the catalog and stores the pack.
void add_pack_to(ServiceState& state, PackEntry pack);

// The packs of the demo run: owned, wishlisted, created, in Trash, removed, adult, every type.
void seed_demo_packs(Server& server);

}  // namespace demo_service
