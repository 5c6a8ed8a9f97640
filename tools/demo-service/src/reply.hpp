// An answer as the routes describe it; the writer turns it into bytes on the connection and
// applies the body faults (cut, stall, extra bytes, chunked framing).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo_service {

// Bytes [offset, offset + length) of a shared buffer (a cached chunk object, say).
struct SharedSlice {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Bytes [offset, offset + length) of a generated file.
struct GeneratedSlice {
  std::int64_t file_id = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

using ReplyBody = std::variant<std::string, SharedSlice, GeneratedSlice>;

struct Reply {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  ReplyBody body;
  bool chunked = false;                      // Transfer-Encoding: chunked, no Content-Length
  std::uint64_t extra_bytes = 0;             // zero bytes appended (and counted in the length)
  std::optional<std::uint64_t> cut_after;    // drop the connection after this many body bytes
  std::optional<std::uint64_t> stall_after;  // hang after this many body bytes
  std::optional<std::uint64_t> bytes_per_second;  // pace the body
  bool close = false;                        // Connection: close after this answer

  void set_header(std::string name, std::string value);
  std::uint64_t body_length() const;  // extra bytes included
};

Reply json_reply(unsigned status, const nlohmann::json& body);
Reply error_reply(unsigned status, std::string message);

}  // namespace demo_service
