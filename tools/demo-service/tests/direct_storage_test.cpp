// Direct storage as a downloader sees it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

using testing::Answer;
using testing::fetch;
using testing::Request;
using nlohmann::json;

constexpr const char* TOKEN = "direct-test-token";

std::string sha(const std::string& body) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// Uses one item with three files that differ in how they are linked. Tests add further files where
// needed, which affects no other test because each has its own server.
class DirectStorage : public ::testing::Test {
 protected:
  // The sizes add up to 3'012'001, the total that the links test expects, so changing one here
  // means changing it there.
  void SetUp() override {
    server.accept_token(TOKEN);
    server.add_item({.id = 9, .title = "Site rip"});
    server.add_file({.job_id = 9, .file_id = 90, .name = "clip one.mp4", .path = "Show/S1",
                     .size = 3'000'001});
    server.add_file({.job_id = 9, .file_id = 91, .name = "b.bin", .size = 5000,
                     .link = LinkStyle::Absolute});
    // With two redirects, the link answers 302 twice before the file bytes come.
    server.add_file({.job_id = 9, .file_id = 92, .name = "c.bin", .size = 7000,
                     .link = LinkStyle::Absolute, .redirects = 2});
  }

  // Does not follow redirects, so a test can see the 302 itself, and sends no Authorization.
  Answer get(const std::string& url, std::vector<std::string> headers = {}) {
    return fetch(server.ca_file(), Request{.url = url, .headers = std::move(headers)});
  }

  json links() {
    Request r{.method = "POST", .url = server.origin() + "/api/jobs/links",
              .body = R"({"id":9,"filter":null,"prefer_s3":true})"};
    r.headers = {"Content-Type: application/json", std::string("Authorization: Bearer ") + TOKEN};
    const Answer a = fetch(server.ca_file(), r);
    EXPECT_EQ(a.status, 200) << a.body;
    return json::parse(a.body);
  }

  Server server;
};

TEST_F(DirectStorage, LinksAreRelativeOrAbsoluteAndLeadToTheFileBytes) {
  const json answer = links();
  ASSERT_EQ(answer["data"].size(), 3u);
  EXPECT_EQ(answer["total_files_size"], 3'012'001);
  const auto& first = answer["data"][0];
  // A file with the default link style is given as a path without a host, while the absolute style
  // carries the origin and the file name.
  EXPECT_EQ(first["url"], "/api/jobs/s3-download/9/90");
  EXPECT_EQ(first["path"], "Show/S1");
  EXPECT_EQ(first["filename"], "clip one.mp4");
  EXPECT_EQ(answer["data"][1]["url"], server.origin() + "/storage/files/9/91/b.bin");
  EXPECT_EQ(answer["data"][1]["url"], server.file_url(9, 91));

  const Answer a = get(server.origin() + std::string(first["url"]));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.headers.at("content-length"), "3000001");
  // The name contains a space, so it has to be quoted to reach the client as one value.
  EXPECT_EQ(a.headers.at("content-disposition"), "attachment; filename=\"clip one.mp4\"");
  EXPECT_EQ(sha(a.body), file_sha256(90, 3'000'001));

  const std::string hops = answer["data"][2]["url"];
  EXPECT_EQ(get(hops).status, 302);
  const Answer followed = fetch(server.ca_file(), Request{.url = hops, .follow_redirects = true});
  EXPECT_EQ(sha(followed.body), file_sha256(92, 7000));
  // One request comes from the plain get, which stops at the first 302, and two from the fetch
  // that follows both redirects.
  EXPECT_EQ(server.requests_to("/api/jobs/redirect/*").size(), 3u);

  Request unauthorised{.method = "POST", .url = server.origin() + "/api/jobs/links", .body = "{}"};
  EXPECT_EQ(fetch(server.ca_file(), unauthorised).status, 401);
}

TEST_F(DirectStorage, ContentDispositionIsConfigurablePerFile) {
  server.add_file({.job_id = 9, .file_id = 93, .name = "x", .size = 10,
                   .disposition = Disposition::Absent});
  server.add_file({.job_id = 9, .file_id = 94, .name = "x", .size = 10,
                   .disposition = Disposition::Custom,
                   .disposition_value = "attachment; filename=clip.mp4; size=3"});
  // Absent means that the header is missing altogether, not that it is empty.
  EXPECT_FALSE(get(server.file_url(9, 93)).headers.contains("content-disposition"));
  // A custom value is sent as written, even though its size=3 disagrees with the file's 10 bytes.
  EXPECT_EQ(get(server.file_url(9, 94)).headers.at("content-disposition"),
            "attachment; filename=clip.mp4; size=3");
}

TEST_F(DirectStorage, ResumeAnswersFollowTheRangeAndTheScript) {
  const std::string url = server.file_url(9, 91);
  // Faults match on the path alone, so this leaves out the origin that url contains.
  const std::string path = "/storage/files/9/91/b.bin";
  std::string whole(5000, '\0');
  // The expected bytes come from the generator and not from a first download, so a wrong full
  // answer cannot hide a wrong partial one.
  generate_file_bytes(91, 0, std::span(reinterpret_cast<std::uint8_t*>(whole.data()), 5000));
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    std::vector<std::string> headers;
    long status;
    std::string body;
  };
  // Range ends are inclusive, so 10-19 is ten bytes. The last byte of the file is 4999, so a range
  // from 5000 starts past the end and gets 416, while one from 1000 gets the remaining 4000 bytes.
  const std::vector<Case> cases{
      {"resume", {}, {"Range: bytes=1000-"}, 206, whole.substr(1000)},
      {"bounded range", {}, {"Range: bytes=10-19"}, 206, whole.substr(10, 10)},
      {"resume at the end", {}, {"Range: bytes=5000-"}, 416, ""},
      {"416 to a resume", Fault{.match = path, .ranged = true, .status = 416},
       {"Range: bytes=1000-"}, 416, ""},
      {"200 to a resume", Fault{.match = path, .full_to_range = true}, {"Range: bytes=1000-"},
       200, whole},
      {"503", Fault{.match = path, .status = 503}, {}, 503, ""},
      {"no Content-Length", Fault{.match = path, .no_content_length = true}, {}, 200, whole},
  };
  for (const auto& c : cases) {
    // Starts each case without leftovers, so a fault that an earlier case did not use up cannot
    // change this answer.
    server.clear_faults();
    if (c.fault) server.add_fault(*c.fault);
    const Answer a = get(url, c.headers);
    // ok() concerns the transfer and not the status: a complete 416 or 503 answer counts as ok.
    EXPECT_TRUE(a.ok()) << c.name << ": " << a.error;
    EXPECT_EQ(a.status, c.status) << c.name;
    // Error answers may carry text of their own, so bodies are compared for successful answers
    // alone.
    if (c.status < 300) {
      // EXPECT_TRUE on the comparison avoids printing thousands of raw bytes when it fails.
      EXPECT_TRUE(a.body == c.body) << c.name;
    }
  }
  EXPECT_EQ(get(url, {"Range: bytes=1000-"}).headers.at("content-range"), "bytes 1000-4999/5000");

  server.add_fault({.match = path, .cut_after = 1234});
  const Answer cut = get(url);
  // The connection ends after 1234 of the 5000 bytes, so the transfer is an error, yet the bytes
  // that arrived are kept for the check below.
  EXPECT_FALSE(cut.ok());
  EXPECT_EQ(cut.body, whole.substr(0, 1234));
}

TEST_F(DirectStorage, EncodedFilesAreSentEncodedOnlyToClientsThatOfferIt) {
  for (const auto& [encoding, coding] : {std::pair{Encoding::Gzip, "gzip"}, {Encoding::Zstd, "zstd"}}) {
    // Uses the same ids in both rounds, so the second call replaces the gzip file with the zstd
    // one.
    server.add_file({.job_id = 9, .file_id = 95, .name = "e.bin", .size = 200'000,
                     .encoding = encoding});
    const Answer plain = get(server.file_url(9, 95));
    EXPECT_FALSE(plain.headers.contains("content-encoding")) << coding;
    EXPECT_EQ(plain.body.size(), 200'000u);
    // Offering the coding also makes the client decode it, so the digest below is that of the
    // plain file, while Content-Length still counts encoded bytes.
    const Answer encoded = fetch(server.ca_file(),
                                 Request{.url = server.file_url(9, 95), .accept_encoding = coding});
    EXPECT_EQ(encoded.headers.at("content-encoding"), coding);
    // Checks just that the length differs, since encoded data need not be smaller than the
    // original.
    EXPECT_NE(encoded.headers.at("content-length"), "200000") << coding;
    EXPECT_EQ(sha(encoded.body), file_sha256(95, 200'000)) << coding;
  }
}

TEST_F(DirectStorage, StalledAndPacedBodiesHoldTheConnection) {
  // After 50 ms the server sends 100 bytes and then holds the connection open. The client's limit
  // of 300 ms has to be longer than the delay, or no bytes would arrive before it gives up.
  server.add_fault({.match = "/storage/files/*", .delay = std::chrono::milliseconds(50),
                    .stall_after = 100});
  const Answer a = fetch(server.ca_file(), Request{.url = server.file_url(9, 91), .timeout_ms = 300});
  EXPECT_EQ(a.error, "Timeout was reached");
  EXPECT_EQ(a.body.size(), 100u);
  // The fault was used up by the stalled request, so this one gets the whole file.
  EXPECT_EQ(get(server.file_url(9, 91)).body.size(), 5000u) << "the server serves on";

  // A paced body cannot arrive before its time, and arrives whole when the client waits.
  server.add_fault({.match = "/storage/files/*", .times = 2, .bytes_per_second = 10'000});
  // At 10'000 bytes per second the 5000 bytes take about half a second, so a limit of 100 ms cuts
  // the body short. The fault counts two requests, so the patient fetch below is paced as well.
  const Answer early = fetch(server.ca_file(), Request{.url = server.file_url(9, 91), .timeout_ms = 100});
  EXPECT_LT(early.body.size(), 5000u);
  const std::string whole = get(server.file_url(9, 91)).body;
  EXPECT_EQ(whole.size(), 5000u);
  // What arrived early must be a true beginning of the file, though its exact length depends on
  // timing.
  EXPECT_EQ(whole.substr(0, early.body.size()), early.body);
}

}  // namespace
}  // namespace demo_service
