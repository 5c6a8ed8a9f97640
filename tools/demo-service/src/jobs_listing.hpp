// The dashboard's catalogue: enough generated items to page through, of every status, type
// and Trash state, next to the small demo catalog.
#pragma once

#include <cstdint>
#include <vector>

#include "demo_service/server.hpp"

namespace demo_service {

inline constexpr std::int64_t DASHBOARD_FIRST_ITEM = 201;
inline constexpr std::int64_t DASHBOARD_ITEMS = 140;
// The item whose files lie in many folders, and the one moved to a Plex node.
inline constexpr std::int64_t DASHBOARD_FOLDERS_ITEM = 205;
inline constexpr std::int64_t DASHBOARD_PLEX_ITEM = 250;
inline constexpr std::int64_t DASHBOARD_PLEX_NODE = 7;
// Items per list page until a test sets another ("/_control/listing").
inline constexpr std::int64_t LISTING_PAGE_SIZE = 20;

struct GeneratedItems {
  std::vector<Item> items;
  std::vector<FileEntry> files;
};

// Items number `first` to `first + count - 1` of the generated catalogue (ids from
// DASHBOARD_FIRST_ITEM on) with their files; the seeded catalogue is the first DASHBOARD_ITEMS.
GeneratedItems generate_dashboard_items(std::int64_t first, std::int64_t count);

void seed_dashboard_catalog(Server& server);

}  // namespace demo_service
