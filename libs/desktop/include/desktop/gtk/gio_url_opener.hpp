#pragma once

// Opens URLs through GIO's default handler for the URL's scheme (x-scheme-handler/<scheme>).

#include <memory>

#include "desktop/url_opener.hpp"

namespace desktop {

std::unique_ptr<UrlOpener> create_gio_url_opener();

}  // namespace desktop
