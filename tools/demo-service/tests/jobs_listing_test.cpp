// The dashboard's list over the generated catalogue: pages, filters, counts and sort computed
// from the items, and the Trash and restore paths changing what the list answers.
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "demo_catalog.hpp"
#include "demo_service/server.hpp"
#include "jobs_listing.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

using nlohmann::json;
using testing::fetch;
using testing::Request;

// Sends list requests to a seeded server and checks the answers mostly against each other, since
// the catalogue is generated and its exact totals are not written down here. page_request() lays
// out a complete default request and lets the given fields replace single entries; list() posts
// the result through call(), which checks the HTTP status and parses the body. Tests that change
// items or the page size read the list before and after and compare the two. The seeding and the
// token come from SetUp, which runs anew for each test.
json page_request(json fields = json::object()) {
  json body{{"page", 1}, {"q", ""}, {"favorites", false}, {"delivered", false}, {"archive", false},
            {"ai", false}, {"category_ids", nullptr}, {"movie_category_ids", nullptr},
            {"movie_studio_id", nullptr}, {"plex_node_id", nullptr}, {"not_moved_to_plex_node", false},
            {"sort", "date_added"}};
  body.update(fields);
  return body;
}

class JobsListing : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_demo_catalog(server);
    seed_dashboard_catalog(server);
    token = server.issue_token();
  }

  // Pass the expected status when a refusal is the point of the call, as with 422 below. A wrong
  // status is recorded without stopping the test, but parse throws on a body that is not JSON, so
  // error answers must carry JSON as well.
  json call(const std::string& method, const std::string& path, const json& body, long expect = 200) {
    Request r{.method = method, .url = server.origin() + path, .body = body.dump()};
    r.headers = {"Content-Type: application/json", "Authorization: Bearer " + token};
    const auto answer = fetch(server.ca_file(), r);
    EXPECT_EQ(answer.status, expect) << path << " " << answer.body;
    return json::parse(answer.body);
  }

  // Without fields this asks for page 1 outside Trash, sorted by the date added.
  json list(json fields = json::object()) { return call("POST", "/account/jobs", page_request(std::move(fields))); }

  // Holds the ids of the one page given, without their order. Tests about sorting walk the data
  // array instead.
  std::set<std::int64_t> ids_on(const json& answer) {
    std::set<std::int64_t> ids;
    for (const auto& item : answer["data"]) ids.insert(item["id"].get<std::int64_t>());
    return ids;
  }

  Server server;
  std::string token;
};

TEST_F(JobsListing, PagesCoverEveryItemOutsideTrashOnce) {
  const json first = list();
  // A reference into first, which therefore has to stay a named value for as long as p is used.
  const auto& p = first["pagination"];
  EXPECT_GE(p["total"].get<int>(), 120);
  EXPECT_EQ(p["from"], 1);
  EXPECT_EQ(p["to"], LISTING_PAGE_SIZE);
  EXPECT_TRUE(p["previous_page"].is_null());
  EXPECT_EQ(p["next_page"], 2);
  std::set<std::int64_t> seen;
  const int pages = p["total_pages"];
  for (int page = 1; page <= pages; ++page) {
    const json answer = list({{"page", page}});
    for (const auto& item : answer["data"]) {
      EXPECT_FALSE(item["is_in_archive"].get<bool>());
      // insert() reports false for an id already seen, so an item shown on two pages fails here.
      // The size check after the loop catches items that no page showed; the two together prove
      // that each appears exactly once.
      EXPECT_TRUE(seen.insert(item["id"].get<std::int64_t>()).second);
    }
    if (page == pages) {
      EXPECT_TRUE(answer["pagination"]["next_page"].is_null());
    }
  }
  EXPECT_EQ(static_cast<int>(seen.size()), p["total"].get<int>());
  // The demo items are the newest and stay downloadable from the first page.
  for (const std::int64_t demo : {101, 102, 105, 106}) EXPECT_TRUE(ids_on(first).contains(demo)) << demo;
  // A page past the end is answered with 200 and an empty list, not with an error.
  EXPECT_TRUE(list({{"page", pages + 1}})["data"].empty());
}

// Every card has a picture on the stand-in's own origin; a benchmark can grow the catalogue
// and the page without touching the items already there.
TEST_F(JobsListing, CoversGeneratedItemsAndPageSize) {
  const json first = list();
  const std::string cover = first["data"][0]["cover_250"];
  ASSERT_TRUE(cover.starts_with(server.origin() + "/api/covers/")) << cover;
  // Sent without a bearer token, as a browser's image element would send it, so covers must be
  // served without one.
  const auto picture = fetch(server.ca_file(), Request{.url = cover});
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.headers.at("content-type"), "image/png");
  // These eight bytes are the PNG signature. None of them is zero, so the literal is compared in
  // full.
  EXPECT_TRUE(picture.body.starts_with("\x89PNG\r\n\x1a\n")) << picture.body.substr(0, 8);
  EXPECT_EQ(fetch(server.ca_file(), Request{.url = server.origin() + "/api/covers/abc.png"}).status, 404);

  // The control paths take their own token in their own header, not the account's bearer token, so
  // call() does not fit here.
  auto control = [&](const std::string& path, const json& body) {
    Request r{.method = "POST", .url = server.origin() + path, .body = body.dump()};
    r.headers = {"Content-Type: application/json", "X-Control-Token: " + server.control_token()};
    const auto answer = fetch(server.ca_file(), r);
    EXPECT_EQ(answer.status, 200) << path << " " << answer.body;
    return json::parse(answer.body);
  };
  // Read before the catalogue grows, as the base for the limits on the new total.
  const int total = first["pagination"]["total"];
  const json generated = control("/_control/catalog/generate", {{"count", 300}});
  // New ids start directly after the seeded dashboard block, so no existing id is used twice.
  EXPECT_EQ(generated["first_id"], DASHBOARD_FIRST_ITEM + DASHBOARD_ITEMS);
  control("/_control/listing", {{"page_size", 50}});
  const json grown = list({{"page", 2}});
  EXPECT_EQ(grown["data"].size(), 50u);
  EXPECT_EQ(grown["pagination"]["from"], 51);
  const int now = grown["pagination"]["total"];
  // Some of the new items are in Trash, as in the seeded part.
  EXPECT_GT(now, total + 250);
  EXPECT_LT(now, total + 300);
  // Adding 49 before dividing rounds up: 400 items give 8 pages and 401 give 9.
  EXPECT_EQ(grown["pagination"]["total_pages"], (now + 49) / 50);
  // Dates of the further items stay valid calendar dates.
  // Named: a range-for over a member of a temporary json reads freed memory.
  const json last = list({{"page", now / 50}});
  for (const auto& item : last["data"]) {
    const std::string created = item["created_at"];
    EXPECT_TRUE(created.starts_with("2026-") || created.starts_with("2025-")) << created;
    // Characters 5 and 6 of a date written year first are the month, so "00" would mean a month
    // that does not exist.
    EXPECT_NE(created.substr(5, 2), "00") << created;
  }
}

TEST_F(JobsListing, FiltersAndCountsFollowTheItems) {
  const json all = list();
  const auto& counts = all["job_status_counts"];
  EXPECT_EQ(counts["all"], all["pagination"]["total"]);
  // Each status must occur at least once in the seed, or comparing its filtered total with its
  // count would show nothing.
  for (const char* status : {"created", "started", "transferring", "transferred", "completed", "removed",
                             "error_unavailable", "error_transfer_failed"}) {
    EXPECT_GT(counts[status].get<int>(), 0) << status;
    const json only = list({{"job_status", status}});
    EXPECT_EQ(only["pagination"]["total"], counts[status]) << status;
    EXPECT_EQ(only["job_status_counts"], counts) << "counts are taken before the status filter";
  }
  const json trash = list({{"archive", true}});
  EXPECT_GT(trash["pagination"]["total"].get<int>(), 0);
  for (const auto& item : trash["data"]) EXPECT_TRUE(item["is_in_archive"].get<bool>());

  // The inner braces around one value make a JSON array, so job_types is sent as a list while
  // movie_studio_id is a plain number.
  const json movies = list({{"job_types", {"movie"}}, {"movie_studio_id", 21}});
  ASSERT_FALSE(movies["data"].empty());
  for (const auto& item : movies["data"]) {
    EXPECT_EQ(item["job_type"], "movie");
    EXPECT_EQ(item["movie_studio_id"], 21);
  }
  const json searched = list({{"q", "coastal"}});
  EXPECT_EQ(ids_on(searched), std::set<std::int64_t>{105});
  const json node = list({{"plex_node_id", DASHBOARD_PLEX_NODE}});
  EXPECT_EQ(ids_on(node), std::set<std::int64_t>{DASHBOARD_PLEX_ITEM});
  EXPECT_FALSE(ids_on(list({{"not_moved_to_plex_node", true}, {"q", "Iris"}})).contains(DASHBOARD_PLEX_ITEM));
  const json in_category = list({{"category_ids", {2}}});
  for (const auto& item : in_category["data"]) EXPECT_EQ(item["source"]["parent_category"]["id"], 2);
}

TEST_F(JobsListing, SortsBySizeAndDeliveryDate) {
  const json by_size = list({{"sort", "size"}});
  // Starts at the largest value so that the first item passes; equal sizes next to each other are
  // allowed.
  std::uint64_t last = UINT64_MAX;
  for (const auto& item : by_size["data"]) {
    EXPECT_LE(item["size"].get<std::uint64_t>(), last);
    last = item["size"];
  }
  // Dates written year first sort as text in time order, and "9999" sorts after any year in use,
  // so the first item passes.
  std::string newest = "9999";
  const json by_delivery = list({{"sort", "date_delivered"}});
  for (const auto& item : by_delivery["data"]) {
    // An item without a delivery date must not appear here. The test stops at once because reading
    // null as a string would throw.
    ASSERT_TRUE(item["delivered_at"].is_string());
    EXPECT_LE(item["delivered_at"].get<std::string>(), newest);
    newest = item["delivered_at"];
  }
}

TEST_F(JobsListing, TrashAndRestoresChangeTheList) {
  EXPECT_TRUE(call("POST", "/account/jobs/archive", {{"id", 102}})["status"].get<bool>());
  EXPECT_FALSE(ids_on(list()).contains(102));
  EXPECT_TRUE(ids_on(list({{"archive", true}, {"q", "Alpine"}})).contains(102));
  // Moving an item to Trash a second time is refused with 422; DELETE on the same path takes it
  // out again.
  call("POST", "/account/jobs/archive", {{"id", 102}}, 422);
  call("DELETE", "/account/jobs/archive", {{"id", 102}});
  EXPECT_TRUE(ids_on(list()).contains(102));

  const json removed = list({{"job_status", "removed"}});
  ASSERT_GE(removed["data"].size(), 2u);
  // The ids are copied from an answer already received, so the restores below cannot shift them.
  const std::int64_t one = removed["data"][0]["id"], two = removed["data"][1]["id"];
  // One item is restored ahead of the batch, so that the batch holds one id that must fail and one
  // that must succeed.
  EXPECT_TRUE(call("POST", "/account/jobs/restore", {{"id", one}})["status"].get<bool>());
  const json shown = call("POST", "/account/jobs/show", {{"id", one}})["data"];
  EXPECT_EQ(shown["status_enum"], "created");
  // The last timeline entry records the step just taken, from removed to created.
  EXPECT_EQ(shown["status_timeline"].back()["from_status"], "removed");
  const json batch = call("POST", "/account/jobs/restore/batch", {{"ids", {one, two}}});
  ASSERT_EQ(batch["results"].size(), 2u);
  for (const auto& result : batch["results"]) {
    // The first was restored already; the second comes back now.
    EXPECT_EQ(result["status"].get<bool>(), result["id"] == two) << result.dump();
    if (result["id"] == one) {
      EXPECT_EQ(result["message"], "This item cannot be restored.");
    }
  }
  // Both items have left the removed status, one through each path, hence two fewer.
  EXPECT_EQ(list({{"job_status", "removed"}})["pagination"]["total"].get<int>(),
            removed["pagination"]["total"].get<int>() - 2);
}

}  // namespace
}  // namespace demo_service
