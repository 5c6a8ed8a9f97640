/*
 * Reduces a URL to lower-case scheme and host plus any port, or to an empty string when it has no
 * usable host or carries user info.
 */
#include "desktop/page_origin.hpp"

#include <algorithm>
#include <cctype>

#include <boost/url/parse.hpp>

namespace desktop {

std::string page_origin(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return {};
  if (parsed->has_userinfo()) return {};
  std::string origin = std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host());
  std::ranges::transform(origin, origin.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (parsed->has_port()) origin += ":" + std::string(parsed->port());
  return origin;
}

}  // namespace desktop
