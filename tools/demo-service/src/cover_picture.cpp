/*
 * Builds PNG covers in memory from an item id alone and serves them by route. cover_route parses
 * the id out of the path and passes it to cover_png, which paints a gradient, compresses the rows
 * with zlib and wraps them in PNG chunks. cover_address writes the addresses that cover_route
 * reads back, both from the same PREFIX and SUFFIX. No state is kept between calls.
 */
#include "cover_picture.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include <zlib.h>

namespace demo_service {
namespace {

constexpr std::uint32_t WIDTH = 250;
constexpr std::uint32_t HEIGHT = 140;
constexpr std::string_view PREFIX = "/api/covers/";
constexpr std::string_view SUFFIX = ".png";

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The length field counts data alone while the CRC covers type and data, so start is taken after
// the length has been written.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const auto start = out.size();
  out.append(type);
  out.append(data);
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  put_u32(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

// A colour of the hue wheel (0..359) at fixed saturation, lighter or darker by `light`.
std::array<std::uint8_t, 3> hue_colour(int hue, double light) {
  const double c = (1 - std::abs(2 * light - 1)) * 0.55;
  const double h = hue / 60.0;
  const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1) r = c, g = x;
  else if (h < 2) r = x, g = c;
  else if (h < 3) g = c, b = x;
  else if (h < 4) g = x, b = c;
  else if (h < 5) r = x, b = c;
  else r = c, b = x;
  // Hue 67 at light 0.30 gives c = 0.33, x = 0.29 and m = 0.135, so the bytes come out as 109,
  // 119, 34.
  const double m = light - c / 2;
  auto byte = [&](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255)); };
  return {byte(r), byte(g), byte(b)};
}

}  // namespace

std::string cover_address(const std::string& origin, std::int64_t item_id) {
  return origin + std::string(PREFIX) + std::to_string(item_id) + std::string(SUFFIX);
}

// One step in the id turns the hue by 47 degrees: 101 gives 67 and 102 gives 114. Adding 360
// before the multiplication keeps negative ids in range, so -1 gives 313.
std::string cover_png(std::int64_t item_id) {
  // A vertical gradient between two shades of the item's hue: rows repeat, so it compresses
  // to a few hundred bytes, and neighbouring items differ at a glance.
  const int hue = static_cast<int>(((item_id % 360) + 360) * 47 % 360);
  std::string raw;
  raw.reserve((1 + WIDTH * 3) * HEIGHT);
  for (std::uint32_t y = 0; y < HEIGHT; ++y) {
    raw.push_back('\0');  // filter: none
    const auto rgb = hue_colour(hue, 0.30 + 0.35 * y / (HEIGHT - 1));
    for (std::uint32_t x = 0; x < WIDTH; ++x) raw.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  }
  // compress2 reads packed_size as the room available and overwrites it with the bytes used, hence
  // the resize afterwards.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("cover compression failed");
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, WIDTH);
  put_u32(header, HEIGHT);
  // A list of chars keeps the zero bytes, at which a plain C string would end.
  header += std::string{'\x08', '\x02', '\0', '\0', '\0'};  // 8-bit RGB, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

Reply cover_route(ServiceState&, const LoggedRequest& request, const Fault*) {
  std::string_view name(request.path);
  name.remove_prefix(std::min(name.size(), PREFIX.size()));
  std::int64_t id = 0;
  const bool png = name.ends_with(SUFFIX);
  if (png) name.remove_suffix(SUFFIX.size());
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  // The number must fill the whole name: 12a.png stops at the a and gets 404, as does an empty id.
  // The catalog is not consulted, so an unknown id still gets a picture.
  if (!png || error != std::errc{} || end != name.data() + name.size()) return error_reply(404, "Not found.");
  Reply reply;
  reply.set_header("Content-Type", "image/png");
  reply.set_header("Cache-Control", "max-age=86400");
  reply.body = cover_png(id);
  return reply;
}

}  // namespace demo_service
