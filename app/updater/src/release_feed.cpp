/*
 * Turns the feed's JSON text into a Release, or into an error text at the first field that does
 * not fit. The version and the descriptive fields are read from the top level, the address and
 * signature from the platform's entry or from the top level. The signature is only carried along
 * as text here, not decoded or checked.
 */
#include "updater/release_feed.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

namespace kelvoran::updater {

namespace {

using nlohmann::json;

std::unexpected<std::string> feed_error(std::string_view what) {
  return std::unexpected("the update feed is invalid: " + std::string(what));
}

// An optional text field: absent and null read as nothing; any other type is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const json& object,
                                                                     const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return feed_error(std::string("\"") + key + "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

// Takes only absolute http or https addresses with a host, so relative paths and "file:" addresses
// are refused. Plain http passes this test.
bool is_package_address(const std::string& text) {
  const auto url = boost::urls::parse_absolute_uri(text);
  if (!url || !url->has_authority() || url->host().empty()) return false;
  return url->scheme_id() == boost::urls::scheme::https || url->scheme_id() == boost::urls::scheme::http;
}

}  // namespace

std::expected<Release, std::string> read_release_feed(std::string_view document,
                                                      std::string_view platform_key) {
  // With exceptions switched off, a syntax error yields a discarded value, which the next line
  // turns into an ordinary error.
  const json feed = json::parse(document, nullptr, false);
  if (feed.is_discarded()) return feed_error("not JSON");
  if (!feed.is_object()) return feed_error("not a JSON object");

  Release release;
  // The result has two layers: the outer one fails on a wrong type, the inner one is empty when
  // the field is absent or null. Hence the two tests before the text is used.
  const auto version = optional_text(feed, "version");
  if (!version) return std::unexpected(version.error());
  if (!*version) return feed_error("no \"version\"");
  const auto parsed = parse_semantic_version(**version);
  if (!parsed) return feed_error("\"" + **version + "\" is not a semantic version");
  release.version_text = **version;
  // The parser accepts one leading "v", and it is dropped here too, so "v0.2.1" is reported as
  // "0.2.1".
  if (release.version_text.starts_with('v')) release.version_text.erase(0, 1);
  release.version = *parsed;

  const auto notes = optional_text(feed, "notes");
  if (!notes) return std::unexpected(notes.error());
  release.notes = notes->value_or("");
  const auto pub_date = optional_text(feed, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  release.pub_date = *pub_date;

  // Points into the feed and copies nothing, so the parsed document must stay alive until the
  // fields are read.
  const json* package = &feed;
  // Once "platforms" is present it decides alone: a missing entry is an error even if the top
  // level has an address, and a null value is refused as not being an object.
  if (const auto platforms = feed.find("platforms"); platforms != feed.end()) {
    if (!platforms->is_object()) return feed_error("\"platforms\" is not an object");
    const auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end()) {
      return std::unexpected("the update feed has no package for " + std::string(platform_key));
    }
    if (!entry->is_object()) return feed_error("the package entry is not an object");
    package = &*entry;
  }

  const auto url = optional_text(*package, "url");
  if (!url) return std::unexpected(url.error());
  const auto signature = optional_text(*package, "signature");
  if (!signature) return std::unexpected(signature.error());
  if (!*url || !*signature) return feed_error("the package has no \"url\" or no \"signature\"");
  if (!is_package_address(**url)) return feed_error("the package address is not an http(s) URL");
  release.url = **url;
  release.signature = **signature;
  return release;
}

}  // namespace kelvoran::updater
