// Constants of the HOP chunk format, shared by the client and the service stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvoran_hop {

// Plaintext bytes per chunk: every chunk but the last is exactly this long.
inline constexpr std::uint64_t HOP_CHUNK_SIZE = std::uint64_t{1} << 23;

// A chunk object is the ciphertext, then the 16-byte GCM tag, then the 12-byte nonce.
inline constexpr std::size_t GCM_TAG_SIZE = 16;
inline constexpr std::size_t GCM_NONCE_SIZE = 12;
inline constexpr std::size_t CHUNK_OVERHEAD = GCM_TAG_SIZE + GCM_NONCE_SIZE;

// Chunk indices stay below 2^41 so that index * HOP_CHUNK_SIZE fits in 64 bits.
inline constexpr std::uint64_t HOP_MAX_CHUNK_INDEX = std::uint64_t{1} << 41;

// Every HMAC input of the scheme begins with the domain prefix, then one of the labels.
inline constexpr std::string_view HOP_DOMAIN_PREFIX = "KELVORAN.HOP.V1:";
inline constexpr std::string_view HOP_CHUNK_LABEL = "CHUNK:";
inline constexpr std::string_view HOP_RESUME_LABEL = "RESUME:";

static_assert(HOP_DOMAIN_PREFIX.size() == 16);
static_assert(HOP_CHUNK_LABEL.size() == 6);
static_assert(HOP_RESUME_LABEL.size() == 7);

// File keys and version tokens are 32 bytes, sent as 43 characters of unpadded base64url.
inline constexpr std::size_t HOP_KEY_SIZE = 32;
inline constexpr std::size_t HOP_KEY_TEXT_SIZE = 43;

}  // namespace kelvoran_hop
