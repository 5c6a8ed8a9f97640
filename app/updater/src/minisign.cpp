/*
 * Parses minisign key and signature texts into fixed-size fields and checks a message against them
 * with OpenSSL. Both readers first undo an optional outer base64 layer, then split the text into
 * lines and decode the base64 ones. Verification compares key ids, checks the signature over the
 * message or its hash, and last the signature over the trusted comment. A failure at any step ends
 * with an error text.
 */
#include "updater/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "updater/base64.hpp"

namespace kelvoran::updater {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
// The two algorithm letters and the eight id bytes come first in both layouts, so the key or
// signature proper starts at offset 10.
constexpr std::size_t KEY_BYTES = 2 + 8 + 32;
constexpr std::size_t SIGNATURE_BYTES = 2 + 8 + 64;

// The views point into the given text, which must outlive them. Carriage returns at line ends and
// empty lines at the end are dropped, so "a\r\nb\n\n" gives "a" and "b"; an empty line in the
// middle stays and counts.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A text that is not itself a minisign file may be the base64 of one.
std::optional<std::string> unwrap_base64_file(std::string_view text) {
  auto decoded = decode_base64(text);
  if (!decoded) return std::nullopt;
  const std::string_view inner = as_text(*decoded);
  if (!inner.starts_with(UNTRUSTED_PREFIX)) return std::nullopt;
  // Copied because the view points into the decoded bytes, which end with this function.
  return std::string(inner);
}

// Gives false both for a signature that does not match and for an OpenSSL setup failure, so
// callers cannot tell the two apart.
bool ed25519_verify(std::span<const std::uint8_t, 32> public_key,
                    std::span<const std::uint8_t, 64> signature,
                    std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
      &EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; for the same reason the whole message
  // goes to OpenSSL in one call instead of piece by piece.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b_512(std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, 64> digest{};
  unsigned int length = 0;
  // The fetch gives null when no loaded OpenSSL provider offers the algorithm, which ends as an
  // empty result.
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr),
                                                     &EVP_MD_free);
  if (!md || EVP_Digest(message.data(), message.size(), digest.data(), &length, md.get(),
                        nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text) {
  // Owns the decoded text that the views below point into, so it must live until the key has been
  // read.
  std::string unwrapped;
  // A bare key line is valid base64 too, but it decodes to raw key bytes without the comment
  // prefix, so the text stays as it was.
  if (auto inner = unwrap_base64_file(text)) {
    unwrapped = std::move(*inner);
    text = unwrapped;
  }
  const auto lines = split_lines(text);
  std::string_view key_line;
  if (lines.size() == 1) {
    key_line = lines[0];
  } else if (lines.size() == 2 && lines[0].starts_with(UNTRUSTED_PREFIX)) {
    key_line = lines[1];
  } else {
    return std::unexpected("the update public key is not a minisign public key");
  }
  const auto bytes = decode_base64(key_line);
  // The length is tested before the two letters are read, so a short or empty decode is never
  // indexed.
  if (!bytes || bytes->size() != KEY_BYTES || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return std::unexpected("the update public key is not a minisign Ed25519 public key");
  }
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text) {
  std::string unwrapped;
  // Unlike a public key, a signature has no one-line form: it must start with the comment prefix,
  // either directly or after decoding.
  if (!text.starts_with(UNTRUSTED_PREFIX)) {
    auto inner = unwrap_base64_file(text);
    if (!inner) return std::unexpected("the update signature is not a minisign signature");
    unwrapped = std::move(*inner);
    text = unwrapped;
  }
  const auto lines = split_lines(text);
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) ||
      !lines[2].starts_with(TRUSTED_PREFIX)) {
    return std::unexpected("the update signature is not a minisign signature");
  }
  const auto main = decode_base64(lines[1]);
  if (!main || main->size() != SIGNATURE_BYTES) {
    return std::unexpected("the update signature is not a minisign signature");
  }
  MinisignSignature signature;
  // The letters differ only in case, and the choice decides what verify_minisign() feeds to
  // Ed25519, so they are compared exactly.
  const std::string_view algorithm = as_text(*main).substr(0, 2);
  if (algorithm == "ED") {
    signature.algorithm = MinisignAlgorithm::Prehashed;
  } else if (algorithm == "Ed") {
    signature.algorithm = MinisignAlgorithm::Legacy;
  } else {
    return std::unexpected("the update signature uses an unsupported algorithm");
  }
  std::copy_n(main->begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(main->begin() + 10, signature.signature.size(), signature.signature.begin());
  // Kept byte for byte after the prefix, since these bytes are part of what the global signature
  // covers; trimming spaces would make it fail.
  signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != signature.global_signature.size()) {
    return std::unexpected("the update signature's trusted comment is not signed");
  }
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const std::uint8_t> message) {
  // The id is only a label for the key. Comparing it first gives a clearer message than a failed
  // signature; the proof comes from the checks below.
  if (signature.key_id != key.key_id) {
    return std::unexpected("the update package was signed with another key");
  }
  bool valid = false;
  if (signature.algorithm == MinisignAlgorithm::Prehashed) {
    // For a prehashed signature the 64 digest bytes are themselves the message that Ed25519
    // checks.
    const auto digest = blake2b_512(message);
    if (!digest) return std::unexpected("the update package could not be hashed");
    valid = ed25519_verify(key.key, signature.signature, *digest);
  } else {
    valid = ed25519_verify(key.key, signature.signature, message);
  }
  if (!valid) return std::unexpected("the update package's signature is invalid");

  // The signature bytes come first, then the comment: with "timestamp:1" that is 64 + 11 = 75
  // bytes. Including the signature ties the comment to it, so a comment taken from another
  // signature does not pass.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!ed25519_verify(key.key, signature.global_signature, global_message)) {
    return std::unexpected("the update signature's trusted comment is invalid");
  }
  return {};
}

}  // namespace kelvoran::updater
