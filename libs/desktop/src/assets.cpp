#include "desktop/assets.hpp"

#include <array>
#include <memory>
#include <utility>

#include <brotli/decode.h>

namespace desktop {

namespace {

constexpr std::string_view INDEX = "/index.html";

std::string percent_decoded(std::string_view path) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      int high = hex(path[i + 1]);
      int low = hex(path[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

}  // namespace

std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path) {
  // Query and fragment never name a file.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string path = percent_decoded(request_path);
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  if (path == "/") path = INDEX;
  std::string base = path;
  if (base.size() > 1 && base.ends_with('/')) base.pop_back();

  for (const std::string& candidate : {path, base + ".html", base + std::string(INDEX), std::string(INDEX)}) {
    if (auto it = table.files.find(candidate); it != table.files.end()) return ResolvedAsset{it->first, it->second};
  }
  return std::nullopt;
}

std::expected<std::string, std::string> decompress_brotli(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected(std::string("cannot start the Brotli decoder"));
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  while (true) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::unexpected(std::string("bytes after the end of the Brotli stream"));
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
      return std::unexpected(std::string("the Brotli stream is cut short"));
    return std::unexpected(std::string("corrupt Brotli stream: ") +
                           BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
      {".html", "text/html"},        {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},          {".json", "application/json"},
      {".map", "application/json"},  {".svg", "image/svg+xml"},     {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},       {".avif", "image/avif"},       {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".txt", "text/plain"},        {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
  };
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  auto extension = name.substr(dot);
  for (const auto& [ext, type] : TYPES) {
    if (extension.size() != ext.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ext.size() && same; ++i)
      same = (extension[i] >= 'A' && extension[i] <= 'Z' ? extension[i] - 'A' + 'a' : extension[i]) == ext[i];
    if (same) return type;
  }
  return "application/octet-stream";
}

std::expected<AssetResponse, std::string> serve_asset(const Context& context, std::string_view request_path) {
  auto asset = resolve_asset(context.assets, request_path);
  if (!asset) return std::unexpected("asset not found: " + std::string(request_path));
  auto body = decompress_brotli(asset->brotli);
  if (!body) return std::unexpected(asset->key + ": " + body.error());
  AssetResponse response{asset->key, std::move(*body), std::string(content_type_for(asset->key)), std::nullopt};
  if (response.content_type == "text/html" && context.config.content_security_policy)
    response.content_security_policy = context.config.content_security_policy;
  return response;
}

}  // namespace desktop
