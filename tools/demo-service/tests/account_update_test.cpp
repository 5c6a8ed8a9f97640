// Sign-in, account paths, the update feed with a minisign-signed package, and the control
// paths of the binary.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "base64url.hpp"
#include "demo_service/server.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

using testing::Answer;
using testing::fetch;
using testing::Request;
using nlohmann::json;

// Opens in binary mode so the bytes compare exactly with what the server sends. A path that cannot
// be opened gives an empty string, not an error, so a missing file shows up later as a failed
// comparison.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Cuts out the text between the first two dots and decodes it: for "aa.bbb.cc", first is 2 and
// second is 6, so substr(3, 3) yields "bbb". The signature is not checked, and the token must be
// well formed because the decoded value is used without a test.
json jwt_payload(const std::string& jwt) {
  const auto first = jwt.find('.');
  const auto second = jwt.find('.', first + 1);
  const auto bytes = base64url_decode(jwt.substr(first + 1, second - first - 1));
  return json::parse(std::string(bytes->begin(), bytes->end()));
}

// GoogleTest builds a new fixture for each test, so each one starts its own Server, and faults,
// accounts and log entries do not carry over between tests.
class AccountAndUpdates : public ::testing::Test {
 protected:
  Answer call(const std::string& method, const std::string& path, const std::string& body = "",
              std::vector<std::string> headers = {}) {
    return fetch(server.ca_file(), Request{.method = method, .url = server.origin() + path,
                                           .headers = std::move(headers), .body = body});
  }

  Server server;
};

TEST_F(AccountAndUpdates, ThePinSignsInWithATokenThatTheAccountPathsAccept) {
  struct Case {
    std::string body;
    long status;
  };
  // These cases run before set_account, so they hold for the account the server starts with. A
  // wrong pin, an empty pin, a missing field and a body that is not JSON share one status.
  for (const auto& c : std::vector<Case>{{R"({"pin":"000000"})", 422},
                                         {R"({"pin":""})", 422},
                                         {R"({})", 422},
                                         {"not json", 422}}) {
    const Answer a = call("POST", "/api/account/sing_by_pin", c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    // The parse throws on a body that is not JSON, so this also requires the refusals to carry
    // JSON.
    EXPECT_FALSE(json::parse(a.body).contains("jwt")) << c.body;
  }
  server.set_account({.pin = "424242", .user_id = "77", .roles = {"USER", "ADMIN"}});
  const Answer signed_in = call("POST", "/api/account/sing_by_pin", R"({"pin":"424242"})");
  ASSERT_EQ(signed_in.status, 200);
  // The conversion to std::string copies the token out of the temporary parse result before that
  // result is destroyed at the end of the statement.
  const std::string jwt = json::parse(signed_in.body)["jwt"];
  EXPECT_EQ(jwt_payload(jwt)["sub"], "77");
  // A braced list of two plain strings becomes a JSON array; nlohmann makes an object only when
  // the elements are themselves key and value pairs.
  EXPECT_EQ(jwt_payload(jwt)["roles"], json({"USER", "ADMIN"}));

  // The same request is sent without and then with the token, so the header is the one difference
  // between 401 and 200.
  EXPECT_EQ(call("POST", "/account/usage", "{}").status, 401);
  const std::vector<std::string> auth{"Authorization: Bearer " + jwt};
  const Answer usage = call("POST", "/account/usage", "{}", auth);
  ASSERT_EQ(usage.status, 200);
  EXPECT_EQ(json::parse(usage.body)["data"]["disk"]["user"]["id"], "77");
  EXPECT_EQ(json::parse(call("POST", "/account/badges", "{}", auth).body)["notifications"],
            json::array());
  EXPECT_EQ(json::parse(call("POST", "/config", "{}", auth).body)["ws"],
            "wss://127.0.0.1:" + std::to_string(server.port()) + "/ws");
}

// A minisign key pair and signature made for this test only.
class SignedPackage {
 public:
  // The process id in the folder name keeps test processes running at the same time apart. dir_ is
  // set in the initialiser list because package() already needs it in the body.
  SignedPackage() : dir_(std::filesystem::temp_directory_path() /
                         ("demo-service-update-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    // The temporary stream is flushed and closed at the end of this statement, so minisign below
    // reads the complete file. The long run of one letter compresses well, which the gzip check in
    // the test relies on.
    std::ofstream(package()) << std::string(100'000, 'k') << "end";
    const std::string d = dir_.string();
    // With -W the key has no password, so neither command stops to ask for one. The && skips
    // signing when key generation fails, and minisign writes the signature beside the package with
    // .minisig appended, which is the name signature() returns.
    const std::string commands = "minisign -G -W -p " + d + "/k.pub -s " + d + "/k.sec >/dev/null && "
                                 "minisign -S -s " + d + "/k.sec -m " + package().string() + " >/dev/null";
    made_ = std::system(commands.c_str()) == 0;
  }
  // Removes the keys, package and signature together, so the paths handed out are good only while
  // this object lives.
  ~SignedPackage() { std::filesystem::remove_all(dir_); }
  bool made() const { return made_; }
  std::filesystem::path package() const { return dir_ / "kelvoran-0.2.1"; }
  std::filesystem::path signature() const { return dir_ / "kelvoran-0.2.1.minisig"; }

 private:
  std::filesystem::path dir_;
  bool made_ = false;
};

TEST_F(AccountAndUpdates, TheFeedOffersTheSignedPackageAndItsFaults) {
  // With no update set, the feed answers 204 without content instead of an empty JSON object.
  EXPECT_EQ(call("GET", "/api/app/latest.json").status, 204);
  SignedPackage signed_package;
  // Fails here, with a clear cause, when minisign is not installed or refuses to sign.
  ASSERT_TRUE(signed_package.made());
  server.set_update({.version = "0.2.1", .pub_date = "2026-12-30T12:00:00Z",
                     .package_file = signed_package.package(),
                     .signature_file = signed_package.signature()});
  const json feed = json::parse(call("GET", "/api/app/latest.json").body);
  EXPECT_EQ(feed["version"], "0.2.1");
  // The update above sets no notes, and the key is then left out of the feed, not sent as null or
  // as an empty string.
  EXPECT_FALSE(feed.contains("notes"));
  EXPECT_EQ(feed["pub_date"], "2026-12-30T12:00:00Z");
  const auto& platform = feed["platforms"]["linux-x86_64"];
  EXPECT_EQ(platform["url"], server.origin() + "/api/app/package/kelvoran-0.2.1");
  // The feed carries the whole .minisig file in base64, not just its signature line. Both
  // temporary strings live until the full expression ends, so the pointer stays valid during the
  // encoding.
  EXPECT_EQ(platform["signature"],
            base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(
                                        read_text(signed_package.signature()).data()),
                                    read_text(signed_package.signature()).size())));

  const std::string bytes = read_text(signed_package.package());
  const Answer package = fetch(server.ca_file(), Request{.url = platform["url"]});
  EXPECT_EQ(package.body, bytes);
  EXPECT_EQ(package.headers.at("content-length"), std::to_string(bytes.size()));

  // A fault without a count serves one request. The gzip answer below has its Content-Length again
  // because this fault was used up by the fetch in between.
  server.add_fault({.match = "/api/app/package/*", .no_content_length = true});
  const Answer unannounced = fetch(server.ca_file(), Request{.url = platform["url"]});
  EXPECT_FALSE(unannounced.headers.contains("content-length"));
  EXPECT_EQ(unannounced.body, bytes);

  server.add_fault({.match = "/api/app/package/*", .force_gzip = true});
  const Answer more = fetch(server.ca_file(), Request{.url = platform["url"], .accept_encoding = "gzip"});
  // Content-Length counts the compressed bytes, while the client hands back the decoded body,
  // which is why it is smaller than the package although the bodies are equal.
  EXPECT_LT(std::stoul(more.headers.at("content-length")), bytes.size());
  EXPECT_EQ(more.body, bytes);

  server.set_update({.version = "0.2.2", .notes = "Faster HOP.",
                     .package_file = signed_package.package(),
                     .signature_file = signed_package.signature()});
  EXPECT_EQ(json::parse(call("GET", "/api/app/latest.json").body)["notes"], "Faster HOP.");
  // A package file that does not exist is reported at once by set_update, not later when a client
  // downloads it.
  EXPECT_THROW(server.set_update({.version = "1", .package_file = "/nonexistent/x"}),
               std::runtime_error);
  server.clear_update();
  EXPECT_EQ(call("GET", "/api/app/latest.json").status, 204);
}

TEST_F(AccountAndUpdates, ControlPathsScriptTheServerAndWantTheirToken) {
  const std::vector<std::string> control{"X-Control-Token: " + server.control_token()};
  // A missing and a wrong control token both give 403, unlike the 401 of the account paths.
  EXPECT_EQ(call("POST", "/_control/faults/clear", "{}").status, 403);
  EXPECT_EQ(call("POST", "/_control/faults/clear", "{}", {"X-Control-Token: nope"}).status, 403);

  const Answer files = call("POST", "/_control/files",
                            R"([{"job_id":5,"file_id":50,"name":"a.bin","size":100,"hop":true},
                                {"job_id":5,"file_id":51,"name":"b.bin","size":10,
                                 "disposition":"absent","link":"absolute"}])",
                            control);
  ASSERT_EQ(files.status, 200) << files.body;
  // The answer lists the files in the order of the request, so index 0 is file 50.
  EXPECT_EQ(json::parse(files.body)["files"][0]["hop_version"], server.file(5, 50).hop_version);
  EXPECT_EQ(server.file(5, 51).disposition, Disposition::Absent);
  EXPECT_EQ(call("POST", "/_control/files", R"({"job_id":5,"file_id":52,"encoding":"brotli"})",
                 control).status, 400);

  // With "always" the fault outlives the first match, so both fetches below fail until the faults
  // are cleared.
  EXPECT_EQ(call("POST", "/_control/faults",
                 R"({"match":"/storage/files/*","status":500,"times":"always","delay_ms":1})",
                 control).status, 200);
  EXPECT_EQ(fetch(server.ca_file(), Request{.url = server.file_url(5, 51)}).status, 500);
  EXPECT_EQ(fetch(server.ca_file(), Request{.url = server.file_url(5, 51)}).status, 500);
  call("POST", "/_control/faults/clear", "", control);
  EXPECT_EQ(fetch(server.ca_file(), Request{.url = server.file_url(5, 51)}).status, 200);

  const std::string jwt = json::parse(call("POST", "/_control/token", "", control).body)["jwt"];
  EXPECT_EQ(call("POST", "/api/jobs/hop/available", "{}", {"Authorization: Bearer " + jwt}).status, 200);
  const json log = json::parse(call("GET", "/_control/requests", "", control).body);
  // The four entries are the two failed fetches, the one after clearing, and the HOP availability
  // call, which is therefore at index 3.
  ASSERT_EQ(log.size(), 4u) << "control requests are not logged";
  EXPECT_EQ(log[3]["path"], "/api/jobs/hop/available");
}

}  // namespace
}  // namespace demo_service
