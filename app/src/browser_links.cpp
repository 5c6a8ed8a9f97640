/*
 * Turns the configured API address into the Hub link and hands it to the desktop's URL opener.
 * Only scheme, host and a non-default port survive from the address; user info, path, query and
 * fragment are dropped. A failure stays an enum value until the coroutine turns it into text, and
 * nothing is launched without a link.
 */
#include "browser_links.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <string>

#include "app_data.hpp"
#include "runtime/runtime.hpp"

namespace kelvoran {

namespace {

// tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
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
  // A scheme followed by a bare path parses as a URI but names no host, so it is refused here.
  if (!parsed->has_authority() || parsed->encoded_host().empty()) {
    return std::unexpected(HubLinkError::InvalidAddress);
  }

  // The origin's text form: scheme, host and a port only when it is not the scheme's default.
  std::string origin = scheme + "://" + lower(parsed->encoded_host());
  if (parsed->has_port() && !parsed->port().empty()) {
    const auto port_text = parsed->port();
    // The length test runs first, so stoul sees at most five digits and cannot overflow: 65536
    // fails the range test, 000443 the length test.
    if (port_text.size() > 5 || std::stoul(std::string(port_text)) > 65535) {
      return std::unexpected(HubLinkError::InvalidAddress);
    }
    const unsigned long port = std::stoul(std::string(port_text));
    const unsigned long default_port = scheme == "https" ? 443 : 80;
    // With https, 443 is dropped but 80 is kept as ":80"; leading zeros vanish because the number
    // is printed afresh.
    if (port != default_port) origin += ":" + std::to_string(port);
  }

  const std::string text = origin + "/account/#/hub";
  const auto hub = boost::urls::parse_uri(text);
  if (!hub) return std::unexpected(HubLinkError::InvalidAddress);
  return boost::urls::url(*hub);
}

runtime::Task<std::expected<void, std::string>> open_hub_in_browser(desktop::AppHandle app) {
  const auto hub = hub_url(app.state<AppData>().api_base_url);
  if (!hub) co_return std::unexpected(std::string(hub_link_error_text(hub.error())));
  // The launcher captures only references into this frame, which outlives the wait: g++ 12
  // can destroy the captures of a function object handed through a co_await twice.
  const std::string url(hub->buffer());
  auto launch = [&app, &url] { return app.open_url(url); };
  auto opened = co_await runtime::run_blocking(launch);
  // The outer result covers the blocking task, the inner one the opener; the outer must hold
  // before it is dereferenced.
  if (!opened) co_return std::unexpected(std::string(BROWSER_TASK_FAILED));
  if (!*opened) co_return std::unexpected(std::string(BROWSER_OPEN_FAILED));
  co_return std::expected<void, std::string>{};
}

}  // namespace kelvoran
