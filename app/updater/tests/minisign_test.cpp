// ctest-labels: tsan
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/testing/test_signer.hpp"

namespace kelvoran::updater {
namespace {

using testing::TestSigner;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string replace_line(const std::string& file, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const auto end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    // The last line may lack a newline. Without this break, npos + 1 would wrap to 0 and the loop
    // would start again from the top.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Takes the same steps as Update::verify and passes on the first error, so a test can tell from
// the text which step refused.
std::expected<void, std::string> check(const std::string& key_text, const std::string& signature_text,
                                       std::string_view package) {
  const auto key = read_minisign_public_key(key_text);
  if (!key) return std::unexpected(key.error());
  const auto signature = read_minisign_signature(signature_text);
  if (!signature) return std::unexpected(signature.error());
  return verify_minisign(*key, *signature, bytes_of(package));
}

// Both signers are made once for the suite and shared by its tests. They must hold different keys,
// since other_ plays the foreign signer.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer_ = new TestSigner();
    other_ = new TestSigner();
  }
  static void TearDownTestSuite() {
    delete signer_;
    delete other_;
  }
  static TestSigner* signer_;
  static TestSigner* other_;
};
TestSigner* MinisignTest::signer_ = nullptr;
TestSigner* MinisignTest::other_ = nullptr;

TEST_F(MinisignTest, AcceptsBothSignatureFormsInEveryEncoding) {
  const std::string package = "the new program\n";
  for (const bool legacy : {false, true}) {
    const std::string signature = signer_->sign(package, legacy);
    const std::string key = signer_->public_key_file();
    // Drops the comment line and leaves the bare key line, which the reader has to accept as well.
    const std::string key_line = key.substr(key.find('\n') + 1);
    const auto parsed = read_minisign_signature(signature);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->algorithm, legacy ? MinisignAlgorithm::Legacy : MinisignAlgorithm::Prehashed);
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1 file:package");

    // Three forms of the key times two of the signature, for both algorithms, make 12
    // combinations.
    for (const auto& key_text : {key, key_line, TestSigner::base64(key)}) {
      for (const auto& signature_text : {signature, TestSigner::base64(signature)}) {
        const auto result = check(key_text, signature_text, package);
        EXPECT_TRUE(result) << (legacy ? "legacy: " : "prehashed: ") << result.error();
      }
    }
  }
}

TEST_F(MinisignTest, EmptyPackageVerifies) {
  // A message of zero bytes has a valid signature too, so an empty package must not be treated as
  // a missing one.
  EXPECT_TRUE(check(signer_->public_key_file(), signer_->sign(""), ""));
}

TEST_F(MinisignTest, RefusesWhatWasNotSignedByTheKey) {
  const std::string package = "the new program\n";
  const std::string key = signer_->public_key_file();
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string signature = signer_->sign(package, legacy);

    // As long as the signed text, with only the last byte changed from a newline to "!", so the
    // content alone causes the refusal.
    const auto tampered = check(key, signature, "the new program!");
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error(), "the update package's signature is invalid");

    // The key ids differ here, which is reported apart from a signature that does not match.
    const auto foreign = check(key, other_->sign(package, legacy), package);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), "the update package was signed with another key");

    // Another key's signature carrying our key id still fails on the signature itself.
    auto forged = *read_minisign_signature(other_->sign(package, legacy));
    // With the id copied over, the comparison of ids passes and only the signature check is left
    // to refuse it, hence the other error text.
    forged.key_id = read_minisign_public_key(key)->key_id;
    const auto forged_result = verify_minisign(*read_minisign_public_key(key), forged, bytes_of(package));
    ASSERT_FALSE(forged_result);
    EXPECT_EQ(forged_result.error(), "the update package's signature is invalid");

    // Only the comment changes, from timestamp:1 to timestamp:2. The signature over the package
    // still holds, so the refusal must come from the one over the comment.
    const auto comment = check(key, replace_line(signature, 2, "trusted comment: timestamp:2 file:package"),
                               package);
    ASSERT_FALSE(comment);
    EXPECT_EQ(comment.error(), "the update signature's trusted comment is invalid");
  }
}

TEST(MinisignReaders, RefuseMalformedInput) {
  const std::string key_line = "RWTQbzQpJ0eCad2lyZrOSOn6+9oKAXCEc0IGXlzVY91rdH54DZQUmN8Q";
  // The intact key has to parse first; otherwise the refusals below might be due to a bad sample
  // and not to the defect each case brings in.
  ASSERT_TRUE(read_minisign_public_key(key_line));
  // The shortened key loses four base64 characters, which is three bytes: 39 are left of the 42
  // that a minisign key has.
  for (const std::string& bad : {
           std::string(),
           std::string("not base64 at all"),
           key_line.substr(0, key_line.size() - 4),                     // too short
           std::string("RUTQ") + key_line.substr(4),                    // "ED" is no key algorithm
           "untrusted comment: x\n" + key_line + "\nextra\n",
           "comment\n" + key_line + "\n",
       }) {
    EXPECT_FALSE(read_minisign_public_key(bad)) << bad;
  }

  const std::string good =
      "untrusted comment: signature from minisign secret key\n"
      "RUTQbzQpJ0eCaUIwldXlC6OCq3LNnn8mn8Ro2QpnrBDefxD+6qYHXKqr6fm5XDv2cKp33LlaAp5cCc8mvfeGFaFJog6YB1h3Mgk=\n"
      "trusted comment: tc here\n"
      "oHy/o2agkog4RKzFCgoNdR4zMzCoFGLXAtLpBmbEACo0kATJq8fIesg3kAoKrP1iDBaCPyr2Q9w9fDMhy5kRAQ==\n";
  const std::string signature_line =
      "RUTQbzQpJ0eCaUIwldXlC6OCq3LNnn8mn8Ro2QpnrBDefxD+6qYHXKqr6fm5XDv2cKp33LlaAp5cCc8mvfeGFaFJog6YB1h3Mgk=";
  ASSERT_TRUE(read_minisign_signature(good));
  for (const std::string& bad : {
           std::string(),
           std::string("garbage"),
           replace_line(good, 0, "comment: x"),
           replace_line(good, 2, "comment: x"),
           replace_line(good, 1, "RUTQ"),
           replace_line(good, 1, "AAAA" + signature_line.substr(4)),  // algorithm "\0\0"
           replace_line(good, 3, "oHy/"),
           good.substr(0, good.rfind("oHy")),
       }) {
    EXPECT_FALSE(read_minisign_signature(bad)) << bad;
  }
}

}  // namespace
}  // namespace kelvoran::updater
