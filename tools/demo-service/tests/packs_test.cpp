// The upscale packs as the AI Upscales tab meets them: the list's filters and totals, a pack's
// files, owned upscales as real downloads (directly and through HOP), the wishlist, and the
// comparison's steps with screenshots pushed from the control paths.
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "demo_catalog.hpp"
#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

using testing::Answer;
using testing::fetch;
using testing::Request;
using nlohmann::json;

// Each test gets its own fixture object, and so its own server, seeded anew in SetUp. Changes one
// test makes to the wishlist, archive or comparison therefore never reach another.
class Packs : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_demo_catalog(server);
    token = server.issue_token();
  }

  // Leaves the status unchecked, so it serves tests that expect 404 or 422 and methods other than
  // POST. The JSON goes out for a DELETE as well, because fetch sends any non-empty body.
  Answer call(const std::string& method, const std::string& path, const json& body) {
    Request r{.method = method, .url = server.origin() + path, .body = body.dump()};
    r.headers = {"Content-Type: application/json", "Authorization: Bearer " + token};
    return fetch(server.ca_file(), r);
  }

  // For calls that must succeed. A wrong status is recorded but doesn't stop the test, and a body
  // that isn't JSON makes parse throw, which GoogleTest reports as a failure.
  json post(const std::string& path, const json& body) {
    const Answer a = call("POST", path, body);
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return json::parse(a.body);
  }

  // The control paths take the server's own token in a separate header, not the user's bearer
  // token.
  json control(const std::string& path, const json& body) {
    Request r{.method = "POST", .url = server.origin() + path, .body = body.dump()};
    r.headers = {"Content-Type: application/json", "X-Control-Token: " + server.control_token()};
    const Answer a = fetch(server.ca_file(), r);
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return json::parse(a.body);
  }

  // Takes the filter by value because it adds the paging fields to it. The ids are sorted, so the
  // cases compare membership and not list order. Twelve per page holds the whole seeded list; a
  // larger catalog would need a larger page here.
  std::vector<std::int64_t> pack_ids(json filter) {
    filter["page"] = 1;
    filter["page_size"] = 12;
    std::vector<std::int64_t> ids;
    const json answer = post("/account/ai/pack/latest", filter);
    for (const auto& pack : answer["data"]) ids.push_back(pack["id"]);
    std::ranges::sort(ids);
    return ids;
  }

  Server server;
  std::string token;
};

// Pack 204 is archived: it shows up only under the archive filter, and even asking for it by id
// without that filter gives nothing.
TEST_F(Packs, FiltersTheListAndCountsTheTotals) {
  const struct {
    json filter;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {json::object(), {201, 202, 203, 205, 206}},
      {{{"owned", true}}, {201, 202}},
      {{{"wishlist", true}}, {201, 203}},
      {{{"created_by_me", true}}, {202}},
      {{{"archive", true}}, {204}},
      {{{"pack_id", 203}}, {203}},
      {{{"pack_id", 204}}, {}},
      {{{"q", "ALPINE"}}, {203}},
  };
  for (const auto& c : cases) EXPECT_EQ(pack_ids(c.filter), c.ids) << c.filter;

  // The totals cover the whole list and not just the page: two packs come back, while the five
  // listed ones make three pages (2 + 2 + 1).
  const json answer = post("/account/ai/pack/latest", {{"page", 1}, {"page_size", 2}});
  EXPECT_EQ(answer["created_total"], 1);
  EXPECT_EQ(answer["owned_total"], 2);
  EXPECT_EQ(answer["archive_total"], 1);
  EXPECT_EQ(answer["wishlist_total"], 2);
  EXPECT_EQ(answer["data"].size(), 2u);
  EXPECT_EQ(answer["pagination"]["total_pages"], 3);
  EXPECT_EQ(answer["pagination"]["next_page"], 2);

  // Keyed by id so that the checks don't depend on the order. An id missing from the answer yields
  // a null value, which fails the comparison instead of crashing.
  std::map<std::int64_t, json> by_id;
  const json all = post("/account/ai/pack/latest", {{"page", 1}, {"page_size", 12}});
  for (const auto& pack : all["data"]) by_id[pack["id"]] = pack;
  EXPECT_EQ(by_id[205]["status"], "removed");
  EXPECT_EQ(by_id[206]["is_adult"], true);
  EXPECT_EQ(by_id[201]["my_files_count"], 2);
  // Upscales are files of the catalog, but no items of the dashboard.
  const json items = post("/account/jobs", {{"page", 1}});
  // Upscales go by negative ids where they stand beside dashboard items, as in the HOP call with
  // -5001, so a positive id shows that none slipped in.
  for (const auto& item : items["data"]) EXPECT_GT(item["id"], 0);
}

TEST_F(Packs, AnOwnedUpscaleIsARealDownloadDirectlyAndThroughHop) {
  const json files = post("/account/ai/pack/files", {{"pack_id", 201}, {"page", 1}, {"my", true}});
  // Fatal checks, since the lines below index into this list and hash the file under id 5001.
  ASSERT_EQ(files["data"].size(), 2u);
  const json& upscale = files["data"][0];
  ASSERT_EQ(upscale["id"], 5001);
  const auto size = upscale["size"].get<std::uint64_t>();

  // The address is relative to the origin and works without the bearer header, which this request
  // doesn't send.
  const Answer direct = fetch(server.ca_file(), Request{.url = server.origin() + upscale["mp4_url"].get<std::string>(),
                                                        .follow_redirects = true});
  ASSERT_EQ(direct.status, 200);
  // Compares the hash of every byte received with the one expected for this id and size, so a
  // truncated or altered body fails.
  EXPECT_EQ(sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(direct.body.data()), direct.body.size())),
            file_sha256(5001, size));

  // The request negates the id, but the file in the answer carries the positive 5001.
  const json hop = post("/api/jobs/hop/start", {{"id", -5001}});
  ASSERT_EQ(hop["data"].size(), 1u);
  EXPECT_EQ(hop["data"][0]["id"], 5001);
  EXPECT_EQ(hop["data"][0]["path"], "");
  EXPECT_EQ(hop["data"][0]["filename"], "Upscale 5001 - Harbour night_ the pier.mp4");
  EXPECT_EQ(hop["total_files_size"], size);

  // Someone else's upscale has no address.
  const json all = post("/account/ai/pack/files", {{"pack_id", 201}, {"page", 1}});
  EXPECT_TRUE(all["data"][2]["mp4_url"].is_null());
  EXPECT_EQ(all["wishlist_video_ids"], json::array({5002}));
}

TEST_F(Packs, WishlistSubscriptionAndTrash) {
  // The seeded total is 2, so adding makes 3 and removing brings it back to 2.
  const json added = post("/account/ai/pack/file/wishlist", {{"video_id", 5003}});
  EXPECT_EQ(added["is_in_wishlist"], true);
  EXPECT_EQ(added["wishlist_total"], 3);
  const Answer removed = call("DELETE", "/account/ai/pack/file/wishlist", {{"video_id", 5003}});
  EXPECT_EQ(json::parse(removed.body)["wishlist_total"], 2);

  // The order matters: the overlay is offered on the first subscription only, and subscribing
  // again after unsubscribing must not bring it back.
  const json first = post("/account/ai/pack/subscribe", {{"pack_id", 203}});
  EXPECT_EQ(first["is_subscribed"], true);
  EXPECT_EQ(first["show_email_preferences_overlay"], true);
  EXPECT_EQ(post("/account/ai/pack/unsubscribe", {{"pack_id", 203}})["is_subscribed"], false);
  EXPECT_EQ(post("/account/ai/pack/subscribe", {{"pack_id", 203}})["show_email_preferences_overlay"], false);

  // 204 is the only archived pack at the start, so this call takes it out and leaves the archive
  // empty.
  post("/account/ai/pack/archive", {{"pack_id", 204}});
  EXPECT_EQ(pack_ids({{"archive", true}}), std::vector<std::int64_t>{});
  // Owning upscales in 201 isn't enough; the created_by_me filter lists only 202.
  EXPECT_EQ(call("POST", "/account/ai/pack/archive", {{"pack_id", 201}}).status, 404);  // not the user's
}

TEST_F(Packs, ComparisonTakesPushedScreenshotsAndAtMostFiveFrames) {
  const json request = {{"pack_id", 202}, {"job_convert_file_id", 5011}};
  EXPECT_EQ(post("/account/ai/pack/compare_frames/status", request)["data"]["state"], "none");
  EXPECT_EQ(post("/account/ai/pack/compare_frames/generate", request)["data"]["state"], "queued");

  // Pushes add up: three frames at 40 percent leave the state at generating, and three more at 100
  // percent make it ready with frames numbered 1 to 6.
  control("/_control/packs/screenshots", {{"job_convert_file_id", 5011}, {"percent", 40}, {"frames", 3}});
  EXPECT_EQ(post("/account/ai/pack/compare_frames/status", request)["data"]["state"], "generating");
  control("/_control/packs/screenshots", {{"job_convert_file_id", 5011}, {"percent", 100}, {"frames", 3}});
  const json ready = post("/account/ai/pack/compare_frames/status", request)["data"];
  EXPECT_EQ(ready["state"], "ready");
  ASSERT_EQ(ready["frames"].size(), 6u);
  EXPECT_EQ(ready["frames"][5]["frame"], 6);

  // All six frames exist, so the 422 comes from their count alone. The refused call also leaves
  // the comparison ready for the valid choice of five below.
  json six = request;
  six["frames"] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(call("POST", "/account/ai/pack/compare_frames/set", six).status, 422);
  json five = request;
  five["frames"] = {1, 2, 3, 5, 6};
  const json rendering = post("/account/ai/pack/compare_frames/set", five)["data"];
  EXPECT_EQ(rendering["state"], "rendering");
  EXPECT_EQ(rendering["selected_frames"], json::array({1, 2, 3, 5, 6}));

  // Stands in for the end of rendering. Deleting the published comparison then goes back to ready,
  // not to none: the six screenshots are kept for a new choice.
  control("/_control/packs/publish", {{"job_convert_file_id", 5011}});
  EXPECT_EQ(post("/account/ai/pack/compare_frames/status", request)["data"]["state"], "published");
  const json reedit = post("/account/ai/pack/compare_frames/delete", request)["data"];
  EXPECT_EQ(reedit["state"], "ready");
  EXPECT_EQ(reedit["frames"].size(), 6u);
}

}  // namespace
}  // namespace demo_service
