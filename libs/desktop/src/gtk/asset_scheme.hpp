#pragma once

#include <webkit2/webkit2.h>

#include "desktop/backend.hpp"

namespace desktop::gtk {

// Serves app://localhost/<path> from the context's asset table.
void register_asset_scheme(WebKitWebContext* context, BackendHost& host);

}  // namespace desktop::gtk
