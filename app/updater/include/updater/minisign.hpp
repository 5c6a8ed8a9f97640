// Reading and checking minisign signatures with Ed25519.
//
// Public key (the text after the comment line, base64):
//   "Ed" | key id (8) | Ed25519 public key (32)
// Signature file, four lines:
//   untrusted comment: <text>
//   base64( algorithm (2: "Ed" signs the message, "ED" signs its BLAKE2b-512) | key id (8) |
//           signature (64) )
//   trusted comment: <text>
//   base64( Ed25519 over signature (64) | trusted comment text )
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kelvoran::updater {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class MinisignAlgorithm { Legacy, Prehashed };

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::Prehashed;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the public-key file's text, its key line alone, or the base64 of either (the form
// the build setting carries).
std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text);

// Accepts the signature file's text or the base64 of it (the form the release feed carries).
std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text);

// Checks the key id, the signature over the message and the trusted comment's signature.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const std::uint8_t> message);

}  // namespace kelvoran::updater
