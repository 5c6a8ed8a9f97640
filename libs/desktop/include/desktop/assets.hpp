#pragma once
// Serving the embedded front end.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/context.hpp"

namespace desktop {

struct ResolvedAsset {
  std::string key;  // the table key that was found, e.g. "/index.html"
  std::span<const std::uint8_t> brotli;
};

// The request path finds its file by trying, in order: the path ("/" meaning "/index.html"),
// the path + ".html", the path + "/index.html", and "/index.html". nullopt only when the
// table has no "/index.html" either.
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path);

std::expected<std::string, std::string> decompress_brotli(std::span<const std::uint8_t> stream);

// MIME type by file extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

struct AssetResponse {
  std::string key;
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // HTML pages, when one is configured
};

std::expected<AssetResponse, std::string> serve_asset(const Context& context, std::string_view request_path);

}  // namespace desktop
