// The Hub link: the account's Hub page on the service's website, opened in the user's
// default browser.
#pragma once

#include <boost/url/url.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "desktop/app_handle.hpp"
#include "runtime/task.hpp"

namespace kelvoran {

enum class HubLinkError { InvalidAddress, UnsupportedScheme };

std::string_view hub_link_error_text(HubLinkError error);

// The origin of the configured address (default port dropped) followed by "/account/#/hub".
std::expected<boost::urls::url, HubLinkError> hub_url(std::string_view address);

inline constexpr std::string_view BROWSER_TASK_FAILED = "Could not start the browser task.";
inline constexpr std::string_view BROWSER_OPEN_FAILED = "Could not open the Hub in your browser.";

// Opens the Hub page of the API base URL in the default browser; the launcher, which may
// block while the browser starts, runs on the blocking pool.
runtime::Task<std::expected<void, std::string>> open_hub_in_browser(desktop::AppHandle app);

}  // namespace kelvoran
