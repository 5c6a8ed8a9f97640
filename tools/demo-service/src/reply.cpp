/*
 * Builds answers and keeps their headers unique by name, whatever the case; error_reply goes
 * through json_reply, which goes through set_header.
 */
#include "reply.hpp"

#include <algorithm>
#include <cctype>

namespace demo_service {
namespace {

// The casts matter: tolower is undefined for a negative char other than EOF.
bool same_name(const std::string& a, const std::string& b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// A replaced header keeps its place and its first spelling; only the value changes.
void Reply::set_header(std::string name, std::string value) {
  for (auto& [key, old] : headers) {
    if (same_name(key, name)) {
      old = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

// Slices are measured by their length field, so no bytes are read or generated to get the size.
std::uint64_t Reply::body_length() const {
  const std::uint64_t base = std::visit(
      [](const auto& b) -> std::uint64_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(b)>, std::string>) {
          return b.size();
        } else {
          return b.length;
        }
      },
      body);
  return base + extra_bytes;
}

Reply json_reply(unsigned status, const nlohmann::json& body) {
  Reply reply;
  reply.status = status;
  reply.set_header("Content-Type", "application/json");
  reply.body = body.dump();
  return reply;
}

Reply error_reply(unsigned status, std::string message) {
  return json_reply(status, {{"status", false}, {"message", std::move(message)}});
}

}  // namespace demo_service
