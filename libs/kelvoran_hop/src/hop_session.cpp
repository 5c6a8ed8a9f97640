/*
 * Builds a session from a base address and an access token. The address is checked and normalised
 * first, then only its host and port go into the chunk endpoint, and the token moves into the
 * session together with an HTTP client and a clock. The token arrives by value: create() wipes a
 * non-empty one when it fails, and the session wipes the one it holds when destroyed.
 */
#include "kelvoran_hop/hop_session.hpp"

#include <algorithm>
#include <cctype>

#include <boost/url/parse.hpp>

namespace kelvoran_hop {
namespace {

// WHATWG parsing drops leading and trailing C0 controls and spaces before anything else.
std::string_view trim_controls(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and be trimmed as
  // controls.
  auto is_control = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_control(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::expected<boost::urls::url, HopError> validate_api_base(std::string_view text) {
  auto parsed = boost::urls::parse_uri(trim_controls(text));
  if (!parsed) return std::unexpected(HopError::AccessExpired);
  // The parse result only refers to the caller's text; this copy owns its characters and can be
  // edited.
  boost::urls::url url(*parsed);
  if (!equals_ignoring_case(url.scheme(), "https")) return std::unexpected(HopError::AccessExpired);
  if (!url.has_authority() || url.encoded_host().empty())
    return std::unexpected(HopError::AccessExpired);
  // WHATWG keeps user name and password as texts; empty ones count as none.
  if (!url.encoded_user().empty() || !url.encoded_password().empty())
    return std::unexpected(HopError::AccessExpired);
  url.set_scheme("https");
  if (url.has_userinfo()) url.remove_userinfo();
  if (url.has_port() && (url.port().empty() || url.port() == "443")) url.remove_port();
  return url;
}

HopSession::~HopSession() { wipe(token_); }

std::expected<HopSession, HopError> HopSession::create(std::string_view api_base, std::string token,
                                                       HopSessionOptions options) {
  auto base = validate_api_base(api_base);
  if (!base) {
    wipe(token);
    return std::unexpected(base.error());
  }
  // The endpoint sits directly under the base's host: path, query and fragment are replaced.
  boost::urls::url chunk_url;
  chunk_url.set_scheme("https");
  chunk_url.set_encoded_host(base->encoded_host());
  if (base->has_port()) chunk_url.set_port(base->port());
  chunk_url.set_path(HOP_CHUNK_PATH);
  if (token.empty()) return std::unexpected(HopError::AccessExpired);

  runtime::HttpOptions http;
  http.redirects = runtime::Redirects::none;
  http.connect_timeout = HOP_CONNECT_TIMEOUT;
  http.extra_ca_file = std::move(options.extra_ca_file);
  auto client = runtime::HttpClient::create(std::move(http));
  if (!client) {
    wipe(token);
    return std::unexpected(HopError::PrepareFailed);
  }
  // A clock from the options is passed on as a plain pointer; without one the steady clock is
  // used.
  runtime::Clock* clock = options.clock ? options.clock : &runtime::steady_clock();
  return HopSession(std::move(chunk_url), std::move(token), std::move(*client), clock);
}

}  // namespace kelvoran_hop
