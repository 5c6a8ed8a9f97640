// The key and signature readers on arbitrary text; whatever they accept is checked against a
// fixed message, which must not crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto key = kelvoran::updater::read_minisign_public_key(text);
  const auto signature = kelvoran::updater::read_minisign_signature(text);
  if (key && signature) {
    static constexpr std::uint8_t message[] = {'k', 'e', 'l', 'v', 'o', 'r', 'a', 'n'};
    (void)kelvoran::updater::verify_minisign(*key, *signature, message);
  }
  if (signature) {
    // Try it with a key of the same id as well, so that the verification path runs.
    kelvoran::updater::MinisignPublicKey same_id{signature->key_id, {}};
    static constexpr std::uint8_t message[] = {'x'};
    (void)kelvoran::updater::verify_minisign(same_id, *signature, message);
  }
  return 0;
}
