#include "app_downloader/resume_range.hpp"

#include <charconv>

namespace app_downloader {
namespace {

constexpr std::string_view UNIT_PREFIX = "bytes ";
constexpr std::string_view BLANKS = " \t";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(BLANKS);
  return text.substr(first, last - first + 1);
}

// A decimal number that fills the whole text: no sign, no blanks, no overflow.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool matches_resume_range(std::optional<std::string_view> content_range, std::uint64_t start,
                          std::optional<std::uint64_t> size) {
  if (!content_range) return false;
  std::string_view text = trimmed(*content_range);
  if (!text.starts_with(UNIT_PREFIX)) return false;
  text.remove_prefix(UNIT_PREFIX.size());

  const auto dash = text.find('-');
  const auto slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  const auto first = whole_number(text.substr(0, dash));
  const auto last = whole_number(text.substr(dash + 1, slash - dash - 1));
  const std::string_view total_text = text.substr(slash + 1);
  if (!first || !last || *first != start || *last < *first) return false;

  std::optional<std::uint64_t> total;
  if (total_text != "*") {
    total = whole_number(total_text);
    if (!total || *last >= *total) return false;
  }
  if (!size) return true;
  if (*size == 0 || *last != *size - 1) return false;
  return !total || *total == *size;
}

}  // namespace app_downloader
