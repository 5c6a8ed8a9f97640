// The item file list: pages, search, sort and trash figures worked out from the catalog, and
// the file actions whose effects the next list answer shows.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "demo_service/server.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::fetch;
using testing::Request;

// Seeds a server with two items, then posts to its account paths with a bearer token and compares
// the JSON answers with figures worked out by hand from that seed. The fixture's constructor fills
// the catalog, post() carries the authorised requests, and files() and ids() narrow an answer down
// to the file ids of the first item. The test framework builds a new fixture for each test, so a
// file trashed, renamed or unpacked in one is not seen by the next. Expected totals, page limits
// and orders all rest on 13 files in item 7 and one in item 8.
constexpr std::int64_t SITERIP = 7;
constexpr std::int64_t UPLOAD = 8;

class JobFiles : public ::testing::Test {
 protected:
  // The token accepted here must stay the literal that post() sends in its Authorization header.
  JobFiles() {
    server.accept_token("t0k");
    server.add_item({.id = SITERIP, .title = "Trails", .extra = {{"job_type", "siterip"}}});
    // Twelve files in two folders, sizes falling with the id, and one zip.
    for (int i = 1; i <= 12; ++i) {
      // For i = 1 this gives id 701, clip-01.mp4 in Part 1 with size 9900; for i = 12 it gives id
      // 712, clip-12.mp4 in Part 2 with size 8800. The padding zero keeps name order the same as
      // id order.
      server.add_file({.job_id = SITERIP, .file_id = 700 + i,
                       .name = "clip-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mp4",
                       .path = i <= 6 ? "Part 1" : "Part 2",
                       .size = static_cast<std::uint64_t>(10'000 - i * 100)});
    }
    // The zip has the highest id and the largest size, so it comes last in the default order and
    // first when sorted by size. It is stored without a folder.
    server.add_file({.job_id = SITERIP, .file_id = 799, .name = "extras.zip", .size = 50'000});
    server.add_item({.id = UPLOAD, .title = "Mine", .extra = {{"job_type", "upload"}}});
    server.add_file({.job_id = UPLOAD, .file_id = 801, .name = "only.mkv", .size = 10});
  }

  // A refused action still comes back with HTTP 200 and says so in the body's status field, which
  // is why 200 is expected here for refusals too. The last argument of parse turns exceptions off:
  // text that is not JSON gives a discarded value.
  json post(const std::string& path, const json& body) {
    const Answer a = fetch(server.ca_file(), Request{.method = "POST", .url = server.origin() + path,
                                                     .headers = {"Authorization: Bearer t0k"},
                                                     .body = body.dump()});
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return json::parse(a.body, nullptr, false);
  }

  // The filter is taken by value because the item id is written into it, replacing an id the
  // caller may have set.
  json files(json filter) {
    filter["id"] = SITERIP;
    return post("/account/jobs/files", filter);
  }

  // Keeps the order of the answer, so comparing the result checks sorting as well as membership.
  static std::vector<std::int64_t> ids(const json& answer) {
    std::vector<std::int64_t> out;
    for (const auto& file : answer["data"]) out.push_back(file["id"].get<std::int64_t>());
    return out;
  }

  Server server;
};

TEST_F(JobFiles, PagesSearchAndSortAreWorkedOutFromTheCatalog) {
  struct Case {
    json filter;
    std::vector<std::int64_t> ids;
    json pagination;  // the fields checked
  };
  // With 5 per page, 13 files make pages of 5, 5 and 3, so page 3 runs from 11 to 13 and has no
  // next page. Page 9 lies past the end: it has no files and from and to are 0, yet the totals
  // still describe the whole list.
  const std::vector<Case> cases{
      {{{"page", 1}, {"per_page", 5}}, {701, 702, 703, 704, 705},
       {{"from", 1}, {"to", 5}, {"total", 13}, {"total_pages", 3}, {"previous_page", nullptr}, {"next_page", 2}}},
      {{{"page", 3}, {"per_page", 5}}, {711, 712, 799},
       {{"from", 11}, {"to", 13}, {"current_page", 3}, {"previous_page", 2}, {"next_page", nullptr}}},
      // The search looks at the path too; mp4 leaves the zip out; size sorts biggest first.
      {{{"page", 1}, {"per_page", 10}, {"q", "PART 2/clip-1"}}, {710, 711, 712}, {{"total", 3}}},
      {{{"page", 2}, {"per_page", 10}, {"mp4", true}}, {711, 712}, {{"total", 12}}},
      {{{"page", 1}, {"per_page", 3}, {"sort", "size"}}, {799, 701, 702}, {{"total", 13}}},
      {{{"page", 9}, {"per_page", 10}}, {}, {{"from", 0}, {"to", 0}, {"total", 13}, {"total_pages", 2}}},
  };
  for (const auto& c : cases) {
    const json answer = files(c.filter);
    EXPECT_EQ(ids(answer), c.ids) << c.filter;
    for (const auto& [name, value] : c.pagination.items()) {
      EXPECT_EQ(answer["pagination"][name], value) << c.filter << " " << name;
    }
  }
  const json first = files({{"page", 1}, {"per_page", 1}})["data"][0];
  // The answer joins the seeded folder and name with a slash, which is what lets a search text
  // span both.
  EXPECT_EQ(first["path"], "Part 1/clip-01.mp4");
  EXPECT_EQ(first["filetype"], "video");
  EXPECT_EQ(first["display_filename"], nullptr);
  EXPECT_TRUE(first["media"]["width"].is_number());
}

TEST_F(JobFiles, TrashAndRestoreMoveTheFileAndItsCounts) {
  const json deleted = post("/account/jobs/files/delete", {{"job_id", SITERIP}, {"file_id", 703}, {"delete", true}});
  ASSERT_EQ(deleted["status"], true);
  EXPECT_EQ(deleted["data"]["is_deleted"], true);
  EXPECT_EQ(deleted["data"]["can_restore_hidden"], true);
  EXPECT_TRUE(deleted["data"]["quarantine_due_at"].is_string());

  // One of 13 files is in the trash, so 12 are listed and the hidden counts stand at 1. With a
  // single hidden file, the next quarantine time must be that file's own.
  const json shown = files({{"page", 1}, {"per_page", 50}});
  EXPECT_EQ(shown["pagination"]["total"], 12);
  EXPECT_EQ(shown["hidden_files_count"], 1);
  EXPECT_EQ(shown["hidden_quarantine_pending_count"], 1);
  EXPECT_EQ(shown["hidden_quarantine_next_at"], deleted["data"]["quarantine_due_at"]);
  EXPECT_EQ(ids(files({{"page", 1}, {"per_page", 50}, {"deleted", true}})), std::vector<std::int64_t>{703});

  // The same path undoes the deletion when delete is false, and with nothing left waiting the next
  // quarantine time returns to null.
  const json restored = post("/account/jobs/files/delete", {{"job_id", SITERIP}, {"file_id", 703}, {"delete", false}});
  EXPECT_EQ(restored["data"]["is_deleted"], false);
  const json after = files({{"page", 1}, {"per_page", 50}});
  EXPECT_EQ(after["hidden_files_count"], 0);
  EXPECT_EQ(after["hidden_quarantine_next_at"], nullptr);
}

TEST_F(JobFiles, TheLastFileOfAnItemIsNotDeleted) {
  const json refused = post("/account/jobs/files/delete", {{"job_id", UPLOAD}, {"file_id", 801}, {"delete", true}});
  EXPECT_EQ(refused["status"], false);
  EXPECT_FALSE(refused["message"].get<std::string>().empty());
  const json listed = post("/account/jobs/files", {{"id", UPLOAD}, {"page", 1}, {"per_page", 10}});
  EXPECT_EQ(listed["hidden_files_count"], 0);
  EXPECT_EQ(ids(listed), std::vector<std::int64_t>{801});
}

TEST_F(JobFiles, RenameSetsTheShownNameWhichTheSearchFinds) {
  struct Case {
    json name;
    bool status;
    json display;
  };
  // The cases run in this order on one file. The two refused names must leave the first case's
  // name standing, and null, which is accepted, clears it at the end.
  for (const auto& c : std::vector<Case>{{"Harbour at dusk.mp4", true, "Harbour at dusk.mp4"},
                                         {"a/b.mp4", false, "Harbour at dusk.mp4"},
                                         {"", false, "Harbour at dusk.mp4"},
                                         {nullptr, true, nullptr}}) {
    const json answer = post("/account/jobs/files/rename", {{"job_id", SITERIP}, {"file_id", 702}, {"name", c.name}});
    EXPECT_EQ(answer["status"], c.status) << c.name;
    if (!c.status) {
      EXPECT_TRUE(answer["message"].is_string()) << c.name;
    }
    const json listed = files({{"page", 1}, {"per_page", 2}});
    // Index 1 is file 702, since the default order goes by id and renaming does not move it.
    EXPECT_EQ(listed["data"][1]["display_filename"], c.display) << c.name;
    if (c.name == "Harbour at dusk.mp4") {
      // No seeded name or folder contains "dusk", so the match can come only from the new shown
      // name.
      EXPECT_EQ(ids(files({{"page", 1}, {"per_page", 10}, {"q", "dusk"}})), std::vector<std::int64_t>{702});
    }
  }
}

TEST_F(JobFiles, SelectionUnzipAndPdfAnswerForTheFilesTheyFind) {
  const json selected = post("/account/jobs/files/select", {{"job_id", SITERIP}, {"file_id", 705}});
  EXPECT_EQ(selected["status"], true);
  EXPECT_EQ(selected["data"]["selected"], true);
  EXPECT_EQ(post("/account/jobs/files/select", {{"job_id", UPLOAD}, {"file_id", 801}})["status"], false);
  const json all = post("/account/jobs/files/select/all", {{"job_id", SITERIP}});
  EXPECT_EQ(all["data"]["id"], SITERIP);
  // Checked before the unzip below adds more files to this item.
  const json listed = files({{"page", 1}, {"per_page", 50}});
  for (const auto& file : listed["data"]) {
    EXPECT_EQ(file["selected"], true);
  }

  EXPECT_EQ(post("/account/jobs/unzip", {{"id", SITERIP}, {"job_file_id", 701}})["status"], false);
  EXPECT_EQ(post("/account/jobs/unzip", {{"id", SITERIP}, {"job_file_id", 799}})["status"], true);
  const json unzipped = files({{"page", 1}, {"per_page", 50}, {"q", "extras/"}});
  // The unpacked files take the zip's id with 1, 2 and 3 appended. The slash in the search leaves
  // out extras.zip itself. The outer parentheses are needed because the macro would otherwise
  // split its arguments at the commas inside the braces.
  EXPECT_EQ(ids(unzipped), (std::vector<std::int64_t>{7991, 7992, 7993}));
  EXPECT_EQ(post("/account/jobs/unzip/all", {{"id", UPLOAD}})["status"], false);
  EXPECT_EQ(post("/account/jobs/pdf/all", {{"id", SITERIP}})["status"], false);

  // Built by hand because post() adds the token and expects 200. The 7 in the body is SITERIP
  // written out.
  const Answer anonymous = fetch(server.ca_file(), Request{.method = "POST", .url = server.origin() + "/account/jobs/files",
                                                           .body = R"({"id":7})"});
  EXPECT_EQ(anonymous.status, 401);
}

}  // namespace
}  // namespace demo_service
