// The small catalog the binary starts with: a few items of some MiB, direct and HOP.
#pragma once

#include "demo_service/server.hpp"

namespace demo_service {

void seed_demo_catalog(Server& server);

}  // namespace demo_service
