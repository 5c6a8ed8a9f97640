/*
 * Decides whether a URL may be used by comparing origins: scheme, host and effective port.
 * UrlPattern::parse turns configuration text into a pattern, and matches() reduces a URL to the
 * same form, so both sides pass through origin_of. UrlScope holds an allow and a deny list read
 * from JSON; a deny match wins, and a URL that matches nothing is refused.
 */
#include "desktop/url_scope.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

namespace desktop {
namespace {

struct Origin {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
};

// Changes ASCII letters only, whatever the locale: 'A' is 65 and becomes 97, 'a'.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// Scheme, host and effective port of an absolute URL with a host.
std::optional<Origin> origin_of(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  Origin o;
  o.scheme = lower(parsed->scheme());
  o.host = lower(parsed->encoded_host());
  if (o.host.empty()) return std::nullopt;
  std::string_view port = parsed->port();
  // An absent or empty port takes the scheme's default, so https without a port equals https with
  // 443. A scheme with no default listed above must name its port.
  if (port.empty()) {
    auto d = default_port(o.scheme);
    if (!d) return std::nullopt;
    o.port = *d;
    return o;
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole text must be a number up to 65535; 70000 is refused here rather than cut down to
  // 4464 by the cast.
  if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) return std::nullopt;
  o.port = static_cast<std::uint16_t>(value);
  return o;
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::parse(std::string_view pattern) {
  auto bad = [&](std::string_view why) {
    return std::unexpected("unsupported url pattern " + std::string(pattern) + ": " + std::string(why));
  };
  // The wildcard label is not a valid host character, so stand a plain label in for parsing.
  std::string text(pattern);
  bool wildcard = false;
  if (auto at = text.find("://*."); at != std::string::npos) {
    text.replace(at + 3, 1, "wildcard");
    wildcard = true;
  }
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return bad("not an absolute url");
  if (parsed->has_userinfo() || parsed->has_query() || parsed->has_fragment()) {
    return bad("only scheme, host and port may be given");
  }
  std::string_view path = parsed->encoded_path();
  // The accepted path forms are not stored; the pattern covers every path of the origin.
  if (!path.empty() && path != "/" && path != "/*") return bad("only an origin may be given");
  auto origin = origin_of(text);
  if (!origin) return bad("no host or port");
  UrlPattern p;
  p.scheme_ = origin->scheme;
  p.port_ = origin->port;
  p.any_first_labels_ = wildcard;
  // For *.example.org the parsed host is wildcard.example.org. Cutting 8 characters leaves
  // .example.org, and the leading dot keeps badexample.org from matching.
  p.host_ = wildcard ? origin->host.substr(std::string_view("wildcard").size()) : origin->host;
  if (p.host_.find('*') != std::string::npos) return bad("a wildcard only as the first label");
  return p;
}

// With host_ as .example.org, a.b.example.org matches at any depth, but example.org is too short.
// In a..example.org the character before the suffix is a dot, so the label there is empty and the
// URL is refused.
bool UrlPattern::matches(std::string_view url) const {
  auto origin = origin_of(url);
  if (!origin || origin->scheme != scheme_ || origin->port != port_) return false;
  if (!any_first_labels_) return origin->host == host_;
  // host_ is ".rest"; at least one label must stand in front of it.
  return origin->host.size() > host_.size() && origin->host.ends_with(host_) &&
         origin->host[origin->host.size() - host_.size() - 1] != '.';
}

UrlScope::UrlScope(std::vector<UrlPattern> allow, std::vector<UrlPattern> deny)
    : allow_(std::move(allow)), deny_(std::move(deny)) {}

std::expected<UrlScope, std::string> UrlScope::from_json(const nlohmann::json& allow,
                                                         const nlohmann::json& deny) {
  auto read = [](const nlohmann::json& list) -> std::expected<std::vector<UrlPattern>, std::string> {
    std::vector<UrlPattern> out;
    // A null list counts as empty. With no allow entries the scope permits nothing.
    if (list.is_null()) return out;
    if (!list.is_array()) return std::unexpected(std::string("a scope is a list of entries"));
    for (const auto& entry : list) {
      if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) {
        return std::unexpected("a scope entry needs a text \"url\": " + entry.dump());
      }
      auto p = UrlPattern::parse(entry["url"].get<std::string>());
      // One bad entry fails the whole list, so a mistyped deny rule cannot silently vanish.
      if (!p) return std::unexpected(p.error());
      out.push_back(std::move(*p));
    }
    return out;
  };
  auto a = read(allow);
  if (!a) return std::unexpected(a.error());
  auto d = read(deny);
  if (!d) return std::unexpected(d.error());
  return UrlScope(std::move(*a), std::move(*d));
}

bool UrlScope::allows(std::string_view url) const {
  auto hit = [&](const UrlPattern& p) { return p.matches(url); };
  // A URL without a readable origin matches no pattern; it passes the deny test but then fails the
  // allow test.
  return std::none_of(deny_.begin(), deny_.end(), hit) && std::any_of(allow_.begin(), allow_.end(), hit);
}

std::string UrlScope::refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

}  // namespace desktop
