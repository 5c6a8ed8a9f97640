#pragma once

// Which URLs a command may reach. Each pattern names an origin: scheme, host and port must match
// the request's, and every path, query and fragment on it is admitted. The host may start with
// the wildcard label "*." (one or more labels in front of the rest); a missing port is the
// scheme's default. Deny patterns win over allow patterns.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

class UrlPattern {
 public:
  // "https://api.example.com", "http://*.example.localhost:8080"; a path of "/" or "/*" is the
  // same as none. Anything else is refused.
  static std::expected<UrlPattern, std::string> parse(std::string_view pattern);

  bool matches(std::string_view url) const;

 private:
  std::string scheme_;
  std::string host_;  // without the wildcard label
  bool any_first_labels_ = false;
  std::uint16_t port_ = 0;
};

class UrlScope {
 public:
  UrlScope() = default;
  UrlScope(std::vector<UrlPattern> allow, std::vector<UrlPattern> deny);

  // Scope entries as the permission data carries them: JSON objects with the key "url".
  static std::expected<UrlScope, std::string> from_json(const nlohmann::json& allow,
                                                        const nlohmann::json& deny);

  bool allows(std::string_view url) const;

  // The refusal text for a request URL outside the scope.
  static std::string refusal(std::string_view url);

 private:
  std::vector<UrlPattern> allow_;
  std::vector<UrlPattern> deny_;
};

}  // namespace desktop
