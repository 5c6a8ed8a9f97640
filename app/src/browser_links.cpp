#include "browser_links.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <string>

namespace kelvoran {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string_view hub_link_error_text(HubLinkError error) {
  switch (error) {
    case HubLinkError::InvalidAddress:
      return "The Hub browser address is invalid.";
    case HubLinkError::UnsupportedScheme:
      return "The Hub browser address must use HTTP or HTTPS.";
  }
  return "The Hub browser address is invalid.";
}

std::expected<boost::urls::url, HubLinkError> hub_url(std::string_view address) {
  const auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return std::unexpected(HubLinkError::InvalidAddress);

  const std::string scheme = lower(parsed->scheme());
  if (scheme != "https" && scheme != "http") return std::unexpected(HubLinkError::UnsupportedScheme);
  if (!parsed->has_authority() || parsed->encoded_host().empty()) {
    return std::unexpected(HubLinkError::InvalidAddress);
  }

  // The origin's text form: scheme, host and a port only when it is not the scheme's default.
  std::string origin = scheme + "://" + lower(parsed->encoded_host());
  if (parsed->has_port() && !parsed->port().empty()) {
    const auto port_text = parsed->port();
    if (port_text.size() > 5 || std::stoul(std::string(port_text)) > 65535) {
      return std::unexpected(HubLinkError::InvalidAddress);
    }
    const unsigned long port = std::stoul(std::string(port_text));
    const unsigned long default_port = scheme == "https" ? 443 : 80;
    if (port != default_port) origin += ":" + std::to_string(port);
  }

  const std::string text = origin + "/account/#/hub";
  const auto hub = boost::urls::parse_uri(text);
  if (!hub) return std::unexpected(HubLinkError::InvalidAddress);
  return boost::urls::url(*hub);
}

}  // namespace kelvoran
