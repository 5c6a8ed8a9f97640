// The dashboard's catalogue: enough generated items to page through, of every status, type
// and Trash state, next to the small demo catalog.
#pragma once

#include <cstdint>

#include "demo_service/server.hpp"

namespace demo_service {

inline constexpr std::int64_t DASHBOARD_FIRST_ITEM = 201;
inline constexpr std::int64_t DASHBOARD_ITEMS = 140;
// The item whose files lie in many folders, and the one moved to a Plex node.
inline constexpr std::int64_t DASHBOARD_FOLDERS_ITEM = 205;
inline constexpr std::int64_t DASHBOARD_PLEX_ITEM = 250;
inline constexpr std::int64_t DASHBOARD_PLEX_NODE = 7;
inline constexpr std::int64_t LISTING_PAGE_SIZE = 20;

void seed_dashboard_catalog(Server& server);

}  // namespace demo_service
