/*
 * Parsing and answer-building helpers for the routes. The parsers report bad input as nullopt
 * instead of throwing, so a route can choose its own error reply; json_i64 hands text members to
 * parse_i64, so both accept the same decimal form.
 */
#include <charconv>

#include "routes.hpp"

namespace demo_service {

// Empty segments vanish: "/a//b/" gives "a" and "b". The results are views into the caller's text,
// which must outlive them.
std::vector<std::string_view> path_segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? "" : path.substr(slash);
  }
  return out;
}

// Takes a leading minus but no plus sign, spaces or trailing characters.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || p != end) return std::nullopt;
  return value;
}

// Unlike parse_i64 this refuses "-1", since from_chars accepts no minus for unsigned types.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || p != end) return std::nullopt;
  return value;
}

std::optional<std::int64_t> json_i64(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // A number written with a fraction, such as 3.0, is not an integer to the library and gives
  // nullopt.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) return parse_i64(it->get<std::string>());
  return std::nullopt;
}

std::optional<nlohmann::json> json_body(const LoggedRequest& request) {
  if (request.body.empty()) return nlohmann::json::object();
  // The false turns off exceptions: malformed text yields a discarded value, caught below together
  // with valid non-objects such as [1].
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

// No files gives an empty array and a total of 0.
nlohmann::json links_answer(const std::vector<std::pair<FileEntry, std::string>>& files) {
  nlohmann::json data = nlohmann::json::array();
  std::uint64_t total = 0;
  for (const auto& [entry, url] : files) {
    data.push_back({{"id", entry.file_id},
                    {"path", entry.path},
                    {"filename", entry.name},
                    {"size", entry.size},
                    {"url", url}});
    total += entry.size;
  }
  return {{"status", true}, {"data", data}, {"total_files_size", total}};
}

}  // namespace demo_service
