/*
 * Parses version texts strictly and orders the results. The parser cuts off the build part, then
 * the pre-release part, and reads the three numbers from what is left. The comparison relies on
 * the parser's rules, above all that numeric pre-release identifiers have no leading zeros.
 */
#include "updater/semantic_version.hpp"

#include <charconv>

namespace kelvoran::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well, so both parsing functions test for emptiness themselves.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Refuses "01" but takes "0". A number beyond 64 bits, such as 18446744073709551616, makes
// from_chars report an error and gives nothing.
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at dots and refuses empty parts, as in "alpha..1". The numeric rules forbid leading zeros
// in all-digit parts: "01" fails as a pre-release but passes as build metadata.
std::optional<std::vector<std::string>> read_identifiers(std::string_view text, bool numeric_rules) {
  std::vector<std::string> identifiers;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty()) return std::nullopt;
    for (char c : part) {
      if (!is_identifier_char(c)) return std::nullopt;
    }
    if (numeric_rules && all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    identifiers.emplace_back(part);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

// Numbers are compared as text, so they may be longer than any integer type: "9" is below "10" by
// length, and at equal length the text order is the numeric order.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros, a longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier sorts below one with letters or hyphens, so 1.0.0-1 comes before
  // 1.0.0-alpha.
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // An empty list means a full release, which ranks above any pre-release of the same numbers:
  // 1.0.0-rc.1 is less than 1.0.0.
  if (prerelease.empty() || other.prerelease.empty()) {
    return other.prerelease.size() == prerelease.size() ? std::strong_ordering::equal
           : prerelease.empty()                         ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  }
  for (std::size_t i = 0; i < prerelease.size() && i < other.prerelease.size(); ++i) {
    if (auto c = compare_identifier(prerelease[i], other.prerelease[i]); c != 0) return c;
  }
  // When all shared identifiers are equal, the longer list wins: alpha is less than alpha.1.
  return prerelease.size() <=> other.prerelease.size();
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  SemanticVersion version;

  // The build part has to go first because it may contain hyphens: in "1.0.0+a-b" the search for a
  // dash would otherwise find a pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!read_identifiers(text.substr(plus + 1), false)) return std::nullopt;
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto identifiers = read_identifiers(text.substr(dash + 1), true);
    if (!identifiers) return std::nullopt;
    version.prerelease = std::move(*identifiers);
    text = text.substr(0, dash);
  }

  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = read_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return version;
}

}  // namespace kelvoran::updater
