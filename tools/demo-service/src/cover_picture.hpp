// Item covers: a small PNG per item, so that the dashboard's cards show a picture the way the
// service's covers do, without any file on disk.
#pragma once

#include <cstdint>
#include <string>

#include "reply.hpp"
#include "service_state.hpp"

namespace demo_service {

// The cover address an item record carries: on the stand-in's own origin.
std::string cover_address(const std::string& origin, std::int64_t item_id);

// A 250 x 140 PNG whose colours follow the item id.
std::string cover_png(std::int64_t item_id);

// GET /api/covers/<id>.png
Reply cover_route(ServiceState&, const LoggedRequest&, const Fault*);

}  // namespace demo_service
