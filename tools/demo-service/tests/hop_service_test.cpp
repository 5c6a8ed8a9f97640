// The HOP side of the stand-in as a client sees it: grants, chunk objects that decrypt with
// the chunk format's own derivation, and the scripted faults.
#include <array>
#include <fstream>
#include <unistd.h>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <kelvoran_hop/protocol.hpp>

#include "base64url.hpp"
#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

using testing::Answer;
using testing::fetch;
using testing::Request;
using nlohmann::json;

constexpr std::uint64_t MiB = 1 << 20;
// SetUp registers this token with the server; without that, the requests carrying it would be
// refused with 401.
constexpr const char* TOKEN = "hop-test-token";

// Writes the most significant byte first: for 258 the last two bytes are 1 and 2 and the six
// before them are 0. The key derivation and the authenticated data both need this fixed order,
// whatever the byte order of the machine.
void be64(std::uint64_t v, std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

// Opens a chunk object the way the chunk format describes it, with nothing of the server's.
std::optional<std::vector<std::uint8_t>> open_chunk(const std::string& key_text,
                                                    std::uint64_t file_size, std::uint64_t index,
                                                    const std::string& object) {
  const auto key = base64url_decode(key_text);
  // An object shorter than the overhead is refused here, because the subtraction that gives n
  // below would wrap around.
  if (!key || key->size() != 32 || object.size() < kelvoran_hop::CHUNK_OVERHEAD) return {};
  // The message for the key derivation is prefix, label and the chunk index in eight bytes. Since
  // the index is part of it, chunks of one file have different keys.
  std::string input = std::string(kelvoran_hop::HOP_DOMAIN_PREFIX) +
                      std::string(kelvoran_hop::HOP_CHUNK_LABEL);
  std::uint8_t be[8];
  be64(index, be);
  // The length is given explicitly because the index contains zero bytes, at which a C string
  // would end.
  input.append(reinterpret_cast<const char*>(be), 8);
  std::uint8_t chunk_key[32];
  unsigned len = 0;
  // HMAC with SHA-256 writes 32 bytes, which is exactly the room in chunk_key and the key size of
  // AES-256.
  HMAC(EVP_sha256(), key->data(), 32, reinterpret_cast<const std::uint8_t*>(input.data()),
       input.size(), chunk_key, &len);

  // An object is n bytes of ciphertext, then the 16-byte tag, then the 12-byte nonce. In an object
  // of 29 bytes, n is 1, the tag starts at offset 1 and the nonce at offset 17.
  const std::size_t n = object.size() - kelvoran_hop::CHUNK_OVERHEAD;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(object.data());
  // File size and index are authenticated but not stored in the object. A reader who assumes
  // another size or position therefore fails at the tag.
  std::uint8_t aad[16];
  be64(file_size, aad);
  be64(index, aad + 8);
  std::vector<std::uint8_t> plain(n);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int out = 0;
  // The chain stops at the first failure, and its order matters: the cipher comes before the nonce
  // length, that before key and nonce, the authenticated data before the ciphertext, and the tag
  // before the final call that verifies it.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx, nullptr, nullptr, chunk_key, bytes + n + 16) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &out, aad, 16) == 1 &&
            EVP_DecryptUpdate(ctx, plain.data(), &out, bytes, static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<std::uint8_t*>(bytes + n)) == 1 &&
            EVP_DecryptFinal_ex(ctx, plain.data() + out, &out) == 1;
  // Reached on success and on failure alike, so the context is released on both paths.
  EVP_CIPHER_CTX_free(ctx);
  // The plain bytes are handed out after the tag has been verified; otherwise the result is empty,
  // even though the buffer has been written to.
  if (!ok) return {};
  return plain;
}

class HopService : public ::testing::Test {
 protected:
  // The sizes are chosen by chunk: 20 MiB splits into 8, 8 and 4 MiB, and 8 MiB + 1 leaves a last
  // chunk of a single byte. File 71 is not offered through HOP, so listings have something to
  // leave out.
  void SetUp() override {
    server.accept_token(TOKEN);
    server.add_file({.job_id = 7, .file_id = 70, .name = "movie.mkv", .size = 20 * MiB, .hop = true});
    server.add_file({.job_id = 7, .file_id = 71, .name = "notes.txt", .size = 1000});
    server.add_file({.job_id = 7, .file_id = 72, .name = "tail.bin", .size = 8 * MiB + 1, .hop = true});
  }

  // A null token sends no Authorization header at all, which is a different case from sending a
  // token that the server does not know.
  Answer post(const std::string& path, const json& body, const char* token = TOKEN) {
    Request r{.method = "POST", .url = server.origin() + path, .body = body.dump()};
    r.headers.push_back("Content-Type: application/json");
    if (token != nullptr) r.headers.push_back(std::string("Authorization: Bearer ") + token);
    return fetch(server.ca_file(), r);
  }

  // Takes the version from the server's own record, so the request is valid unless a test alters
  // it afterwards.
  json chunk_request(std::int64_t file_id, std::uint64_t index) {
    return {{"job_id", 7}, {"file_id", file_id},
            {"version", server.file(7, file_id).hop_version}, {"index", index}};
  }

  // Sends no bearer token, since the URL from a grant has to be enough to read from storage.
  Answer get(const std::string& url, std::vector<std::string> headers = {}) {
    return fetch(server.ca_file(), Request{.url = url, .headers = std::move(headers)});
  }

  // Grant, then object: what a client does per chunk.
  Answer fetch_object(std::int64_t file_id, std::uint64_t index, std::string* url = nullptr) {
    // A new grant is requested for each call, so each call also uses up one matching fault or adds
    // one entry to the log for the grant path.
    const Answer grant = post("/api/jobs/hop/chunk", chunk_request(file_id, index));
    EXPECT_EQ(grant.status, 200) << grant.body;
    const auto ready = json::parse(grant.body);
    if (url != nullptr) *url = ready["url"];
    return get(ready["url"]);
  }

  Server server;
};

TEST_F(HopService, StartListsHopFilesOnlyAndAvailabilityFollowsTheSwitch) {
  const Answer start = post("/api/jobs/hop/start", {{"id", 7}});
  ASSERT_EQ(start.status, 200) << start.body;
  const auto links = json::parse(start.body);
  // Two of the three files are listed, because file 71 is not a HOP file. The total below counts
  // just those two: 20 MiB and 8 MiB + 1.
  ASSERT_EQ(links["data"].size(), 2u);
  EXPECT_EQ(links["data"][0]["url"], "hop:" + server.file(7, 70).hop_version);
  EXPECT_EQ(links["data"][0]["size"], 20 * MiB);
  EXPECT_EQ(links["total_files_size"], 28 * MiB + 1);
  EXPECT_EQ(server.file(7, 70).hop_version.size(), 43u);

  const auto one = json::parse(post("/api/jobs/hop/start", {{"id", 7}, {"file_id", 72}}).body);
  ASSERT_EQ(one["data"].size(), 1u);
  EXPECT_EQ(one["data"][0]["filename"], "tail.bin");

  EXPECT_EQ(json::parse(post("/api/jobs/hop/available", json::object()).body)["available"], true);
  server.set_hop_available(false);
  EXPECT_EQ(json::parse(post("/api/jobs/hop/available", json::object()).body)["available"], false);
  // Token and request are valid here, so the 403 comes from the switch.
  EXPECT_EQ(post("/api/jobs/hop/chunk", chunk_request(70, 0)).status, 403);
}

TEST_F(HopService, ChunkObjectsDecryptToTheFileAndOnlyForTheirSizeAndPosition) {
  std::string plain_all;
  for (std::uint64_t i = 0; i < 3; ++i) {
    const Answer object = fetch_object(70, i);
    ASSERT_EQ(object.status, 200);
    // The first two chunks are full and the third holds the remaining 4 MiB of the 20. The object
    // is 28 bytes longer: a 16-byte tag and a 12-byte nonce.
    const std::uint64_t n = i < 2 ? 8 * MiB : 4 * MiB;
    ASSERT_EQ(object.body.size(), n + 28);
    EXPECT_EQ(object.headers.at("content-length"), std::to_string(n + 28));
    const auto plain = open_chunk(server.file(7, 70).hop_key, 20 * MiB, i, object.body);
    ASSERT_TRUE(plain) << "chunk " << i;
    plain_all.append(plain->begin(), plain->end());
    // The correct key with a size off by one must fail, because the size is part of the
    // authenticated data. A wrong index, below, changes the derived key as well.
    EXPECT_FALSE(open_chunk(server.file(7, 70).hop_key, 20 * MiB + 1, i, object.body));
    EXPECT_FALSE(open_chunk(server.file(7, 70).hop_key, 20 * MiB, i + 1, object.body));
  }
  // The three decrypted chunks in order must give the file's own digest, which shows that nothing
  // is missing, repeated or swapped at the chunk borders.
  EXPECT_EQ(sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(plain_all.data()),
                                 plain_all.size())),
            file_sha256(70, 20 * MiB));

  // Objects are made the same way each time, so one kept from before a cache fill still
  // matches the object served after it.
  const std::string before = fetch_object(70, 1).body;
  server.prepare_hop_file(7, 70);
  EXPECT_TRUE(fetch_object(70, 1).body == before);

  const Answer last = fetch_object(72, 1);
  // One plain byte plus 28 bytes of overhead.
  EXPECT_EQ(last.body.size(), 29u);
  EXPECT_TRUE(open_chunk(server.file(7, 72).hop_key, 8 * MiB + 1, 1, last.body));
  // No Authorization reaches storage, and every grant names the same path for one chunk.
  for (const auto& r : server.requests_to("/storage/*")) EXPECT_FALSE(r.header("Authorization"));
}

TEST_F(HopService, GrantAnswersFollowTheRequestAndTheScript) {
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    json body;
    const char* token;
    long status;
  };
  const json good = chunk_request(70, 0);
  json wrong_version = good;
  // A real version, but one that belongs to file 72, so the check has to compare it with the file
  // named in the request.
  wrong_version["version"] = server.file(7, 72).hop_version;
  json past_end = good;
  // The 20 MiB file has chunks 0 to 2, so 3 is the first index past the end.
  past_end["index"] = 3;
  json no_index = good;
  no_index.erase("index");
  const std::vector<Case> cases{
      {"granted", {}, good, TOKEN, 200},
      {"no token", {}, good, nullptr, 401},
      {"unknown token", {}, good, "other", 401},
      {"other file's version", {}, wrong_version, TOKEN, 404},
      {"index past the end", {}, past_end, TOKEN, 400},
      {"incomplete request", {}, no_index, TOKEN, 400},
      {"scripted 202", Fault{.match = "/api/jobs/hop/chunk", .status = 202}, good, TOKEN, 202},
      {"scripted 409", Fault{.match = "/api/jobs/hop/chunk", .status = 409}, good, TOKEN, 409},
      {"scripted 429", Fault{.match = "/api/jobs/hop/chunk", .status = 429}, good, TOKEN, 429},
      {"scripted 503", Fault{.match = "/api/jobs/hop/chunk", .status = 503}, good, TOKEN, 503},
  };
  for (const auto& c : cases) {
    // No clearing is needed between cases, because the single request of a case uses up its fault.
    if (c.fault) server.add_fault(*c.fault);
    EXPECT_EQ(post("/api/jobs/hop/chunk", c.body, c.token).status, c.status) << c.name;
  }
  const auto logged = server.requests_to("/api/jobs/hop/chunk");
  // Refused requests are logged too, so there is one entry per case, in the order of the table.
  ASSERT_EQ(logged.size(), cases.size());
  // The header was sent as "Authorization", so finding it here shows that the lookup ignores case.
  EXPECT_EQ(logged[0].header("authorization"), std::string("Bearer ") + TOKEN);
  EXPECT_EQ(json::parse(logged[0].body), good);
}

TEST_F(HopService, FaultsRunInOrderForTheirCountAndCanOverrideTheGrant) {
  // Faults for one path queue up: this one answers the first two requests, the next ones take the
  // third and the fourth, and the fifth gets a normal grant.
  server.add_fault({.match = "/api/jobs/hop/chunk", .times = 2, .status = 202});
  server.add_fault({.match = "/api/jobs/hop/chunk", .grant_other_path = true});
  server.add_fault({.match = "/api/jobs/hop/chunk", .grant_url = "http://127.0.0.1/x",
                    .grant_key = "short"});
  const json req = chunk_request(70, 1);
  EXPECT_EQ(post("/api/jobs/hop/chunk", req).status, 202);
  EXPECT_EQ(post("/api/jobs/hop/chunk", req).status, 202);
  const auto mirror = json::parse(post("/api/jobs/hop/chunk", req).body);
  EXPECT_EQ(std::string(mirror["url"]).rfind(server.origin() + "/storage/hop-mirror/7/70/1?", 0), 0u);
  // The mirror path serves the complete chunk object, so a client that accepted the other path
  // would get usable data.
  EXPECT_EQ(get(mirror["url"]).body.size(), 8 * MiB + 28);
  const auto overridden = json::parse(post("/api/jobs/hop/chunk", req).body);
  // URL and key go into the grant exactly as scripted, even though neither could lead to a chunk.
  EXPECT_EQ(overridden["url"], "http://127.0.0.1/x");
  EXPECT_EQ(overridden["key"], "short");
  const auto normal = json::parse(post("/api/jobs/hop/chunk", req).body);
  // rfind with position 0 finds the text only at the very start, which makes this a prefix test.
  // The "?" shows that the path ends there and a query follows.
  EXPECT_EQ(std::string(normal["url"]).rfind(server.origin() + Server::chunk_object_path(7, 70, 1) + "?", 0), 0u);
  EXPECT_EQ(normal["key"], server.file(7, 70).hop_key);

  // Such a fault is not used up, so it would hide later ones on the same path until clear_faults
  // removes it.
  server.add_fault({.match = "/api/jobs/hop/chunk", .times = Fault::ALWAYS, .status = 503});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(post("/api/jobs/hop/chunk", req).status, 503);
  server.clear_faults();
  EXPECT_EQ(post("/api/jobs/hop/chunk", req).status, 200);
}

TEST_F(HopService, StorageServesRangesAndItsScriptedMisbehaviour) {
  const std::string path = Server::chunk_object_path(7, 70, 2);  // 4 MiB + 28
  const std::uint64_t size = 4 * MiB + 28;
  const std::string url = server.origin() + path + "?g=1";
  // Fetched before any fault is set, as the reference for the cases below. Those cases are about
  // transport, so the object is compared as it is and not decrypted.
  const std::string whole = get(url).body;
  ASSERT_EQ(whole.size(), size);
  const std::string from_100 = "Range: bytes=100-";
  // The end of a range is inclusive, hence size - 1: with 4'194'332 bytes this is "bytes
  // 100-4194331/4194332".
  const std::string full_range = "bytes 100-" + std::to_string(size - 1) + "/" + std::to_string(size);

  struct Case {
    const char* name;
    std::optional<Fault> fault;
    std::vector<std::string> headers;
    long status;
    std::string content_range;  // "" when none is expected
    std::string body;
  };
  // Some rows are deliberately inconsistent, such as a Content-Range that contradicts the bytes
  // sent or a 206 nobody asked for. The last one sets a fault for ranged requests and sends a
  // plain one, which must pass untouched.
  const std::vector<Case> cases{
      {"range", {}, {from_100}, 206, full_range, whole.substr(100)},
      {"range past the end", {}, {"Range: bytes=" + std::to_string(size) + "-"}, 416,
       "bytes */" + std::to_string(size), ""},
      {"wrong Content-Range", Fault{.match = path, .content_range = "bytes 100-9/10"}, {from_100},
       206, "bytes 100-9/10", whole.substr(100)},
      {"206 without Range", Fault{.match = path, .partial_without_range = true}, {}, 206,
       "bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size), whole},
      {"200 to a Range", Fault{.match = path, .full_to_range = true}, {from_100}, 200, "", whole},
      {"one byte too many", Fault{.match = path, .extra_bytes = 1}, {}, 200, "",
       whole + std::string(1, '\0')},
      {"only ranged requests", Fault{.match = "/storage/hop/*", .ranged = true, .status = 403},
       {}, 200, "", whole},
  };
  for (const auto& c : cases) {
    // A fault that does not match the request is not used up, so it has to be removed explicitly
    // before the next case.
    server.clear_faults();
    if (c.fault) server.add_fault(*c.fault);
    const Answer a = get(url, c.headers);
    EXPECT_TRUE(a.ok()) << c.name << ": " << a.error;
    EXPECT_EQ(a.status, c.status) << c.name;
    // A missing header is read as "", so one comparison covers both the cases that expect it and
    // those that do not.
    EXPECT_EQ(a.headers.contains("content-range") ? a.headers.at("content-range") : "",
              c.content_range) << c.name;
    EXPECT_TRUE(a.body == c.body) << c.name << ": " << a.body.size() << " bytes";
  }
}

TEST_F(HopService, CorruptObjectsFailToDecryptAndCutsEndTheConnectionAfterTheirBytes) {
  const std::string path = Server::chunk_object_path(7, 70, 0);
  const std::string url = server.origin() + path;
  const auto& key = server.file(7, 70).hop_key;

  server.add_fault({.match = path, .tamper_tag = true});
  const Answer tampered = get(url);
  // Altering the tag leaves the length unchanged, so a client notices it by decrypting and not by
  // counting bytes.
  EXPECT_EQ(tampered.body.size(), 8 * MiB + 28);
  EXPECT_FALSE(open_chunk(key, 20 * MiB, 0, tampered.body));

  server.add_fault({.match = path, .encrypt_for_size = 20 * MiB + 5});
  const Answer other_size = get(url);
  EXPECT_FALSE(open_chunk(key, 20 * MiB, 0, other_size.body));
  // The object is intact but made for another file size. It opens with that size, which shows that
  // the failure above comes from the size and not from damage.
  EXPECT_TRUE(open_chunk(key, 20 * MiB + 5, 0, other_size.body));

  EXPECT_TRUE(open_chunk(key, 20 * MiB, 0, get(url).body)) << "faults used up, cache intact";

  server.add_fault({.match = path, .cut_after = 3 * MiB});
  const Answer cut = get(url);
  EXPECT_FALSE(cut.ok());
  // The bytes sent before the cut still arrive, and the next line fetches the object again to
  // check that they are its true beginning.
  EXPECT_EQ(cut.body.size(), 3 * MiB);
  EXPECT_EQ(cut.body, get(url).body.substr(0, 3 * MiB));
}

TEST(HopServiceState, TheCertificateIsReusedFromItsStateFolder) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("demo-service-state-" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left, so the first server has to
  // create its certificate.
  std::filesystem::remove_all(dir);
  std::string first_ca;
  {
    // The inner block destroys this server before the second one starts, so the two do not share
    // the folder at the same time.
    Server server(Server::Options{.state_dir = dir});
    EXPECT_EQ(server.ca_file(), dir / "ca.pem");
    std::ifstream in(server.ca_file());
    first_ca.assign(std::istreambuf_iterator<char>(in), {});
  }
  Server again(Server::Options{.state_dir = dir});
  std::ifstream in(again.ca_file());
  // Compares the content of the file and not just its path, which would be the same even if the
  // certificate had been made anew.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), first_ca);
  // Getting a 404 means that the TLS connection worked with the reused certificate; a failed
  // handshake would give no status from the server.
  EXPECT_EQ(fetch(again.ca_file(), Request{.url = again.origin() + "/nothing"}).status, 404);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace demo_service
