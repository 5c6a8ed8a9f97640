// The small catalog the binary starts with: a movie, a one-file and a many-file siterip, a few
// uploads (one with a redirect and a gzip file) and one slow item, every file offered both
// directly and through HOP.
#pragma once

#include <cstdint>

#include "demo_service/server.hpp"

namespace demo_service {

// The item whose big file is served at DEMO_SLOW_PACE bytes per second (direct and HOP).
inline constexpr std::int64_t DEMO_SLOW_ITEM = 105;
inline constexpr std::uint64_t DEMO_SLOW_PACE = std::uint64_t{4} << 20;

void seed_demo_catalog(Server& server);

}  // namespace demo_service
