/*
 * Compresses whole bodies in one call with gzip or zstd, favouring speed over size, and decides
 * from an Accept-Encoding value whether a coding may be used. The compressors size their buffer
 * for the worst case, shrink it to what was written and throw on failure.
 */
#include "content_encoding.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <zlib.h>
#include <zstd.h>

namespace demo_service {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter because tolower is undefined for negative char values other than EOF.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string gzip_compress(std::string_view data) {
  z_stream zs{};
  // 15 + 16: a gzip wrapper rather than zlib's own.
  if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // total_out is read before deflateEnd releases the stream, and the result code is checked after
  // it, so a failure does not leak the stream.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string zstd_compress(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 1);
  // An error comes back in the same size_t as the length, so it must be ruled out before the
  // resize.
  if (ZSTD_isError(n)) throw std::runtime_error("ZSTD_compress failed");
  out.resize(n);
  return out;
}

bool accepts_encoding(std::string_view accept_encoding, std::string_view coding) {
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    std::string_view part = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? "" : accept_encoding.substr(comma + 1);
    std::string_view params;
    if (const auto semi = part.find(';'); semi != std::string_view::npos) {
      params = trim(part.substr(semi + 1));
      part = part.substr(0, semi);
    }
    // Names match without regard to case, and the first matching entry decides; later ones are not
    // read.
    if (!iequals(trim(part), coding)) continue;
    if (params.starts_with("q=") || params.starts_with("Q=")) {
      const auto q = trim(params.substr(2));
      // A weight made up only of zeros and dots is zero: "gzip;q=0.000" refuses gzip, while
      // "gzip;q=0.5" contains a 5 and accepts it. The weight is not otherwise used, so preferences
      // between codings have no effect here.
      if (q.find_first_not_of("0.") == std::string_view::npos) return false;
    }
    return true;
  }
  return false;
}

}  // namespace demo_service
