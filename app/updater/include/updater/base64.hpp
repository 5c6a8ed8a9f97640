// Standard-alphabet base64 (RFC 4648 section 4) as minisign keys, signatures and the release
// feed write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvoran::updater {

// Decodes padded base64; surrounding white space is ignored. Anything else that is not
// canonical base64 (bad characters, bad length, misplaced padding) gives nothing.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace kelvoran::updater
