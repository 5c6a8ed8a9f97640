// For tests only: a throw-away minisign key pair made with the minisign tool in a temporary
// folder, and signatures made with it. Nothing here is compiled into the program.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>

namespace kelvoran::updater::testing {

// Each object owns one temporary folder from constructor to destructor, and copying is off because
// a second destructor would delete the folder under the first object. Every sign() call reuses the
// same message and signature file names there, so calls on one object must not overlap.
class TestSigner {
 public:
  TestSigner() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-signer-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable string and
    // holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // -W leaves the secret key without a password, so that neither this command nor a later
    // signing stops to ask for one.
    run("minisign -G -W -p " + quoted(dir_ / "key.pub") + " -s " + quoted(dir_ / "key.sec") +
        " >/dev/null 2>&1");
  }
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;
  ~TestSigner() {
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The public-key file's text.
  std::string public_key_file() const { return read(dir_ / "key.pub"); }

  // The signature file's text for the bytes; legacy signs the bytes themselves, otherwise
  // their BLAKE2b-512 is signed.
  std::string sign(std::span<const std::uint8_t> bytes, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1 file:package") const {
    const auto message = dir_ / "message";
    {
      // The inner block closes the stream, so all bytes are in the file before minisign reads it.
      std::ofstream out(message, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const auto signature = dir_ / "message.minisig";
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted(dir_ / "key.sec") +
        " -m " + quoted(message) + " -x " + quoted(signature) + " -t " + quoted(trusted_comment) +
        " >/dev/null 2>&1");
    return read(signature);
  }

  std::string sign(std::string_view text, bool legacy = false) const {
    return sign(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), legacy);
  }

  // Each three bytes become four characters, "Man" giving "TWFu"; a single byte left over gives
  // two characters and two padding signs, "M" giving "TQ==".
  static std::string base64(std::string_view text) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
      // The cast to an unsigned byte comes first, since a negative char would otherwise spread its
      // sign over the higher bits.
      const auto n = (std::uint32_t(std::uint8_t(text[i])) << 16) |
                     (std::uint32_t(std::uint8_t(text[i + 1])) << 8) | std::uint8_t(text[i + 2]);
      out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], ALPHABET[n & 63]};
    }
    if (text.size() - i == 1) {
      const auto n = std::uint32_t(std::uint8_t(text[i])) << 16;
      out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], '=', '='};
    } else if (text.size() - i == 2) {
      const auto n = (std::uint32_t(std::uint8_t(text[i])) << 16) |
                     (std::uint32_t(std::uint8_t(text[i + 1])) << 8);
      out += {ALPHABET[n >> 18], ALPHABET[(n >> 12) & 63], ALPHABET[(n >> 6) & 63], '='};
    }
    return out;
  }

 private:
  static std::string quoted(const std::filesystem::path& path) { return quoted(path.string()); }
  // Inside single quotes the shell takes everything literally except the quote itself, which is
  // closed, escaped and reopened: it's becomes 'it'\''s'.
  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  static void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

}  // namespace kelvoran::updater::testing
