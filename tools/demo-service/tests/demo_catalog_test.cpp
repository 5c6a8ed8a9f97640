// The demo catalog as the desktop program meets it: every file listed by the links and HOP
// answers in their exact shape, reachable directly and through HOP, the slow item paced, and
// the control paths the end-to-end tests read (expected SHA-256, the request log).
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "demo_catalog.hpp"
#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "dispatcher.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

using testing::Answer;
using testing::fetch;
using testing::Request;
using nlohmann::json;

constexpr std::uint64_t MiB = 1 << 20;
// Plain bytes in a full HOP chunk; the last chunk of a file holds what remains.
constexpr std::uint64_t CHUNK = 8 * MiB;
constexpr std::uint64_t TAIL = 1000;

std::string sha(const std::string& body) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// Produces just the requested window, so the expected tail of a large file is known without
// generating what comes before it.
std::string generated(std::int64_t file_id, std::uint64_t offset, std::uint64_t length) {
  std::string out(length, '\0');
  generate_file_bytes(file_id, offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), length));
  return out;
}

class DemoCatalog : public ::testing::Test {
 protected:
  // The catalog and the token are made again for each test, because the fixture and its server are
  // new each time.
  void SetUp() override {
    seed_demo_catalog(server);
    token = server.issue_token();
  }

  // Sends the bearer token with the request. Extra headers are appended after the two standard
  // ones, so they add to them and do not replace them.
  Answer post(const std::string& path, const json& body, std::vector<std::string> extra = {}) {
    Request r{.method = "POST", .url = server.origin() + path, .body = body.dump()};
    r.headers = {"Content-Type: application/json", "Authorization: Bearer " + token};
    for (auto& h : extra) r.headers.push_back(std::move(h));
    return fetch(server.ca_file(), r);
  }

  // The status check does not stop the test, so a refusal is reported with its path and body
  // before the parse, which may throw, is reached.
  json post_json(const std::string& path, const json& body) {
    const Answer a = post(path, body);
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return json::parse(a.body);
  }

  // A null body, the default, is sent as an empty string, since dump() would otherwise send the
  // text "null". Control calls identify themselves with the control token and not with the bearer
  // token.
  json control(const std::string& method, const std::string& path, const json& body = json()) {
    Request r{.method = method, .url = server.origin() + path,
              .body = body.is_null() ? "" : body.dump()};
    r.headers = {"Content-Type: application/json", "X-Control-Token: " + server.control_token()};
    const Answer a = fetch(server.ca_file(), r);
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return json::parse(a.body);
  }

  // Follows redirects, so a link that passes through several hops still ends at the file bytes. No
  // Authorization is sent, so the links have to work without the account's token.
  Answer get(const std::string& url, std::vector<std::string> headers = {}) {
    return fetch(server.ca_file(), Request{.url = url, .headers = std::move(headers),
                                           .follow_redirects = true});
  }

  // Reads page 1 alone, which is enough while the catalog fits on it; the first test pins that
  // page at six items. A larger catalog would need paging here, or the tests looping over these
  // ids would miss items.
  std::vector<std::int64_t> item_ids() {
    const json list = post_json("/account/jobs", {{"page", 1}});
    std::vector<std::int64_t> ids;
    for (const auto& item : list["data"]) ids.push_back(item["id"]);
    return ids;
  }

  // Checks the links answer's shape and answers its files.
  static const json& checked_files(const json& answer, const std::regex& url_form) {
    // The top level may hold further keys, but both of these must be there. The key set of a file,
    // below, must match exactly, so a new field in the answer fails this check.
    std::set<std::string> top;
    for (const auto& [key, value] : answer.items()) top.insert(key);
    EXPECT_TRUE(top.contains("data") && top.contains("total_files_size"));
    std::uint64_t total = 0;
    for (const auto& file : answer["data"]) {
      std::set<std::string> keys;
      for (const auto& [key, value] : file.items()) keys.insert(key);
      EXPECT_EQ(keys, (std::set<std::string>{"id", "path", "filename", "size", "url"}));
      EXPECT_TRUE(file["id"].is_number_integer());
      EXPECT_TRUE(file["path"].is_string());
      // The parser stores a whole number without a sign as unsigned, so this rejects negative and
      // fractional sizes as well as text.
      EXPECT_TRUE(file["size"].is_number_unsigned());
      EXPECT_TRUE(std::regex_match(file["url"].get<std::string>(), url_form)) << file["url"];
      total += file["size"].get<std::uint64_t>();
    }
    // The announced total must equal the sum of the listed sizes, for example 1500 for files of
    // 1000 and 500 bytes.
    EXPECT_EQ(answer["total_files_size"], total);
    // The reference points into the caller's answer, so that must be a named value that outlives
    // its use, not a temporary.
    return answer["data"];
  }

  Server server;
  std::string token;
};

TEST_F(DemoCatalog, OffersTheKindsOfItemTheDashboardShows) {
  const json list = post_json("/account/jobs", {{"page", 1}});
  std::map<std::int64_t, json> by_id;
  // Keyed by id, so two items with the same id would collapse into one and the count below would
  // fall short of six.
  for (const auto& item : list["data"]) by_id[item["id"]] = item;
  ASSERT_EQ(by_id.size(), 6u);
  for (const auto& [id, item] : by_id) {
    EXPECT_EQ(item["status_enum"], "completed") << id;
    EXPECT_EQ(item["is_completed"], true) << id;
    EXPECT_EQ(item["is_in_archive"], false) << id;
  }
  // Indexing the map with an unknown id inserts a null, and the comparison then fails instead of
  // stopping the program.
  EXPECT_EQ(by_id[101]["job_type"], "movie");
  EXPECT_EQ(by_id[102]["job_type"], "siterip");
  EXPECT_EQ(by_id[102]["files_count"], 4);
  EXPECT_EQ(by_id[106]["job_type"], "siterip");
  EXPECT_EQ(by_id[106]["files_count"], 1);
  EXPECT_EQ(server.file(DEMO_SLOW_ITEM, 1051).bytes_per_second, DEMO_SLOW_PACE);
  // Several seconds at its pace.
  EXPECT_GT(server.file(DEMO_SLOW_ITEM, 1051).size, 8 * DEMO_SLOW_PACE);

  // A set, so the four files of the item reduce to the distinct folders they lie in.
  std::set<std::string> folders;
  const json siterip = post_json("/api/jobs/links", {{"id", 102}});
  for (const auto& file : siterip["data"]) {
    folders.insert(file["path"].get<std::string>());
  }
  EXPECT_EQ(folders, (std::set<std::string>{"Gallery/Part 1", "Gallery/Part 2"}));
}

TEST_F(DemoCatalog, EveryFileIsListedAndFetchedDirectly) {
  // A link is either a path under /api/jobs/ or an absolute URL on this server; anything else
  // fails the match.
  const std::regex direct("^(/api/jobs/|" + server.origin() + "/).+");
  for (const auto id : item_ids()) {
    const json answer = post_json("/api/jobs/links", {{"id", id}, {"filter", nullptr}, {"prefer_s3", true}});
    const json& files = checked_files(answer, direct);
    ASSERT_FALSE(files.empty()) << id;
    for (const auto& file : files) {
      const std::int64_t file_id = file["id"];
      const std::uint64_t size = file["size"];
      std::string url = file["url"];
      // A relative link has no host, so the origin is put before it.
      if (url.starts_with("/")) url = server.origin() + url;
      if (server.file(id, file_id).bytes_per_second) {
        // Only the tail of a paced file: the whole would take seconds.
        const Answer tail = get(url, {"Range: bytes=" + std::to_string(size - TAIL) + "-"});
        // The range begins TAIL bytes before the end: a file of 5000 bytes is asked for from 4000
        // and yields 1000. The file must be at least TAIL bytes long, or the unsigned subtraction
        // would wrap around.
        EXPECT_EQ(tail.status, 206);
        EXPECT_EQ(tail.body, generated(file_id, size - TAIL, TAIL));
        continue;
      }
      const Answer a = get(url);
      EXPECT_EQ(a.status, 200) << url;
      // Comparing digests keeps a failure message short, where comparing the bodies would print
      // whole files.
      EXPECT_EQ(sha(a.body), file_sha256(file_id, size)) << url;
    }
    // The key joins item and file id with a colon, as in "106:1061", and the answer's data is the
    // URL itself, not a list.
    const json one = post_json("/account/jobs/files/download",
                               {{"key", std::to_string(id) + ":" + std::to_string(files[0]["id"].get<std::int64_t>())}});
    EXPECT_TRUE(one["data"].get<std::string>().starts_with(server.origin() + "/storage/files/"));
  }
}

TEST_F(DemoCatalog, EveryFileIsOfferedThroughHop) {
  EXPECT_EQ(post_json("/api/jobs/hop/available", json::object()), json({{"available", true}}));
  const std::regex hop("^hop:[A-Za-z0-9_-]{43}$");
  for (const auto id : item_ids()) {
    const json direct = post_json("/api/jobs/links", {{"id", id}});
    // The same request goes to the direct and the HOP path, so a file missing from one of them
    // shows as a difference in count or total.
    const json answer = post_json("/api/jobs/hop/start", {{"id", id}});
    const json& files = checked_files(answer, hop);
    EXPECT_EQ(files.size(), direct["data"].size()) << id;
    EXPECT_EQ(answer["total_files_size"], direct["total_files_size"]) << id;
    for (const auto& file : files) {
      const std::int64_t file_id = file["id"];
      const std::uint64_t size = file["size"];
      // Index of the last chunk, counted from 0. A file of exactly 8 MiB gives 0 and one of 8 MiB
      // + 1 gives 1; without the - 1 the first would ask for a chunk past the end. The size must
      // not be 0.
      const std::uint64_t last = (size - 1) / CHUNK;
      // The version is the link without its "hop:" prefix, hence substr(4).
      const json grant = post_json("/api/jobs/hop/chunk",
                                   {{"job_id", id}, {"file_id", file_id},
                                    {"version", file["url"].get<std::string>().substr(4)},
                                    {"index", last}});
      const Answer object = get(grant["url"]);
      EXPECT_EQ(object.status, 200);
      // The last object holds the remaining plain bytes plus 28 bytes of overhead. For 20 MiB,
      // last is 2 and the object is 4 MiB + 28 long.
      EXPECT_EQ(object.body.size(), size - last * CHUNK + 28) << file["filename"];
    }
    // Naming a file_id narrows the answer to that file, and the total follows the narrowed list.
    const json single = post_json("/api/jobs/hop/start", {{"id", id}, {"file_id", files[0]["id"]}});
    EXPECT_EQ(single["data"].size(), 1u);
    EXPECT_EQ(single["total_files_size"], files[0]["size"]);
  }
}

TEST_F(DemoCatalog, ControlTellsTheExpectedDigestAndLogsTheRangeHeader) {
  const json digest = control("POST", "/_control/sha256", {{"job_id", 106}, {"file_id", 1061}});
  EXPECT_EQ(digest["sha256"], file_sha256(1061, server.file(106, 1061).size));
  EXPECT_EQ(digest["size"], server.file(106, 1061).size);

  // Empties the log, so the single entry expected below is the download. Neither this call nor the
  // one that reads the log is recorded.
  control("POST", "/_control/requests/clear");
  get(server.origin() + "/api/jobs/s3-download/106/1061", {"Range: bytes=100-"});
  const json log = control("GET", "/_control/requests");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["path"], "/api/jobs/s3-download/106/1061");
  // Headers are logged as name and value pairs with the name spelled as the client sent it, so
  // this comparison is case-sensitive.
  EXPECT_TRUE(std::ranges::any_of(log[0]["headers"], [](const json& h) {
    return h[0] == "Range" && h[1] == "bytes=100-";
  })) << log[0]["headers"];
}

// Calls the dispatcher directly on a state object, without a socket, so the pace can be read from
// the reply and no time has to be measured.
TEST(DemoPace, AFilesPaceAppliesDirectAndToItsChunkObjectsUnlessAFaultSetsOne) {
  ServiceState state(64 * MiB);
  state.origin = "https://127.0.0.1:1";
  state.catalog.add_file({.job_id = 5, .file_id = 50, .name = "slow.bin", .size = 4096, .hop = true,
                          .bytes_per_second = 1000});
  state.catalog.add_file({.job_id = 5, .file_id = 51, .name = "fast.bin", .size = 4096, .hop = true});
  struct Case {
    const char* path;
    std::optional<Fault> fault;
    std::optional<std::uint64_t> pace;
  };
  // The rows cover a paced file fetched directly and as a chunk object, an unpaced file, a fault
  // whose pace of 7 replaces the file's 1000, and a fault with a delay alone, which leaves the
  // 1000 in force.
  const Case cases[] = {
      {"/api/jobs/s3-download/5/50", std::nullopt, 1000},
      {"/storage/hop/5/50/0", std::nullopt, 1000},
      {"/api/jobs/s3-download/5/51", std::nullopt, std::nullopt},
      {"/api/jobs/s3-download/5/50", Fault{.match = "/api/jobs/*", .bytes_per_second = 7}, 7},
      {"/api/jobs/s3-download/5/50", Fault{.match = "/api/jobs/*", .delay = std::chrono::milliseconds(1)}, 1000},
  };
  for (const auto& c : cases) {
    // The fault is added just before its one request and used up by it. If the pace of 7 lingered,
    // the last row would not see 1000.
    if (c.fault) state.faults.add(*c.fault);
    const auto out = dispatch(state, LoggedRequest{.method = "GET", .target = c.path, .path = c.path});
    EXPECT_EQ(out.reply.status, 200) << c.path;
    // An empty optional means no pace at all, which differs from a pace of 0.
    EXPECT_EQ(out.reply.bytes_per_second, c.pace) << c.path;
  }
}

}  // namespace
}  // namespace demo_service
