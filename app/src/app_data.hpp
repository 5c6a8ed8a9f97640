// `AppData`: managed state holding the API base URL. Stored once by setup, before the main
// window exists, and never changed, so readers (api_url, fetch_update, download_videos,
// open_hub_in_browser) take it without a lock.
#pragma once

#include <string>

namespace kelvoran {

struct AppData {
  std::string api_base_url;
};

}  // namespace kelvoran
