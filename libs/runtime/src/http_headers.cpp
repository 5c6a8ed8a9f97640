/*
 * Keeps header fields as name and value pairs in the order they were added, repeats included, and
 * finds them by a linear scan that ignores case in names. The views handed out point into the
 * stored strings, so they must not outlive them.
 */
#include "runtime/http_client.hpp"

#include <algorithm>
#include <cctype>

namespace runtime {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char may hold.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void HttpHeaders::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> HttpHeaders::get(std::string_view name) const {
  for (const auto& [key, value] : entries_)
    if (same_name(key, name)) return value;
  return std::nullopt;
}

std::vector<std::string_view> HttpHeaders::get_all(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [key, value] : entries_)
    if (same_name(key, name)) values.push_back(value);
  return values;
}

}  // namespace runtime
