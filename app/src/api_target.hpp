// The one API target: the service's production origin, fixed when the program is built (the
// build refuses anything but "https://<host>", a port allowed only in test builds). No setting,
// environment variable or argument changes it; setup stores it in `AppData` and every later
// reader goes through that.
#pragma once

#include <string_view>

#include <kelvoran/build_settings.hpp>

namespace kelvoran {

inline constexpr std::string_view PRODUCTION_API_ORIGIN = build::API_ORIGIN;

}  // namespace kelvoran
