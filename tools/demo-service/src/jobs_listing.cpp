// "/account/jobs" and the item paths of the dashboard: the list with its filters, sort, counts
// and pages computed over the catalog, single items, Trash, restores and the filter lists.
#include "jobs_listing.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <string>

#include "cover_picture.hpp"
#include "routes.hpp"

namespace demo_service {
namespace {

using nlohmann::json;

constexpr std::array CATEGORIES{"Nature", "Travel", "Science", "Sports"};
constexpr std::array MOVIE_CATEGORIES{"Drama", "Documentary"};
constexpr std::array STUDIOS{"Northlight", "Harbor Films"};
// titled numbers the lists from these bases and the generator builds its record ids from the same
// ones: categories 1 to 4, movie categories 11 and 12, studios 21 and 22. An id picked from a list
// therefore matches the records.
constexpr std::int64_t CATEGORY_BASE = 1;
constexpr std::int64_t MOVIE_CATEGORY_BASE = 11;
constexpr std::int64_t STUDIO_BASE = 21;

// Record fields the dashboard reads, with neutral values an item's own extra overrides.
json item_record(const ServiceState& state, const Item& item) {
  std::uint64_t size = 0;
  const auto files = state.catalog.files_of(item.id);
  for (const auto& f : files) size += f.size;
  json record{{"id", item.id},
              {"title", item.title},
              {"slug", ""},
              {"show_link", false},
              {"status", "completed"},
              {"type", "upload"},
              {"job_type", "upload"},
              {"status_enum", "completed"},
              {"status_timeline", json::array()},
              {"is_completed", true},
              {"is_paused", false},
              {"is_partial", false},
              {"percent", 100},
              {"remaining_time", 0},
              {"is_moved_to_plex", false},
              {"is_upload_to_plex", false},
              {"plex_node_removed_at", nullptr},
              {"files_count", files.size()},
              {"size", size},
              {"is_in_archive", false},
              {"is_favorite", false},
              {"removed_at", nullptr},
              {"cover_250", cover_address(state.origin, item.id)},
              {"created_at", "2026-12-01T10:00:00Z"},
              {"delivered_at", "2026-12-01T10:20:00Z"}};
  // Merged last, so extra wins over the computed size and files_count too. update works on
  // top-level keys: a status_timeline in extra replaces the empty array as a whole.
  record.update(item.extra);
  return record;
}

bool flag(const json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

std::optional<std::int64_t> id_at(const json& object, const char* first, const char* second) {
  const auto it = object.find(first);
  if (it == object.end() || !it->is_object()) return std::nullopt;
  return json_i64(*it, second);
}

// Repeated ids collapse, entries that are not integers are skipped, and the ids come out in
// ascending order. matches takes an empty set as no filter.
std::set<std::int64_t> id_set(const json& body, const char* name) {
  std::set<std::int64_t> ids;
  const auto it = body.find(name);
  if (it == body.end() || !it->is_array()) return ids;
  for (const auto& v : *it) {
    if (v.is_number_integer()) ids.insert(v.get<std::int64_t>());
  }
  return ids;
}

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The status filter's value of a record ("" for none of them).
std::string status_group(const std::string& status_enum) {
  // Names outside the merged groups pass through unchanged, so "removed" is a group of its own.
  // jobs_list_route uses the result both as the key of the counts and against the wanted
  // job_status.
  if (status_enum == "initialized" || status_enum == "created") return "created";
  if (status_enum == "error_source_in_archive" || status_enum == "error_file_not_found" ||
      status_enum == "error_movie_not_found")
    return "error_unavailable";
  if (status_enum == "error_directory_traversal" || status_enum == "error_transfer_failed")
    return "error_transfer_failed";
  return status_enum;
}

// Every filter of the page request but the status one (the counts are taken before it).
bool matches(const json& r, const json& body) {
  // This test has no off position: without "archive" true the items in Trash are hidden, and with
  // it only they are shown.
  if (flag(r, "is_in_archive") != flag(body, "archive")) return false;
  if (const auto id = json_i64(body, "job_id"); id && r["id"].get<std::int64_t>() != *id) return false;
  if (const auto q = lower(text(body, "q")); !q.empty() && lower(text(r, "title")).find(q) == std::string::npos)
    return false;
  if (flag(body, "favorites") && !flag(r, "is_favorite")) return false;
  if (flag(body, "delivered") && !flag(r, "is_completed")) return false;
  if (flag(body, "ai") && !(r.contains("job_convert_ai") && flag(r["job_convert_ai"], "is_completed"))) return false;
  // An empty job_types array lets no record through, while an empty id list further down means no
  // filter.
  if (const auto types = body.find("job_types"); types != body.end() && types->is_array()) {
    if (std::ranges::find(*types, r["job_type"]) == types->end()) return false;
  }
  if (const auto ids = id_set(body, "category_ids"); !ids.empty()) {
    const auto category = r.contains("source") ? id_at(r["source"], "parent_category", "id") : std::nullopt;
    if (!category || !ids.contains(*category)) return false;
  }
  if (const auto ids = id_set(body, "movie_category_ids"); !ids.empty()) {
    const auto category = json_i64(r, "movie_category_id");
    if (!category || !ids.contains(*category)) return false;
  }
  // Both sides are optionals and studio is known to be set, so a record without movie_studio_id
  // compares unequal and is left out. The Plex node test below works the same way.
  if (const auto studio = json_i64(body, "movie_studio_id"); studio && json_i64(r, "movie_studio_id") != studio)
    return false;
  if (const auto node = json_i64(body, "plex_node_id");
      node && id_at(r, "job_plex_node_move", "plex_node_id") != node)
    return false;
  if (flag(body, "not_moved_to_plex_node") && flag(r, "is_moved_to_plex")) return false;
  if (const auto transfer = text(body, "plex_transfer_status"); !transfer.empty()) {
    if (!r.contains("job_plex_node_move") || text(r["job_plex_node_move"], "status") != transfer) return false;
  }
  return true;
}

// Newest first by the chosen date (missing dates last), largest first by size; then by id.
void sort_records(std::vector<json>& records, const std::string& sort) {
  const char* key = sort == "date_delivered" ? "delivered_at" : sort == "date_removed" ? "removed_at" : "created_at";
  std::ranges::stable_sort(records, [&](const json& a, const json& b) {
    if (sort == "size") {
      const auto sa = a["size"].get<std::uint64_t>(), sb = b["size"].get<std::uint64_t>();
      if (sa != sb) return sa > sb;
    } else {
      // Year-first dates of one fixed width sort as text in time order. If only db is empty, a
      // goes first; if only da is empty, the result is false and b goes first. The two directions
      // must agree, as stable_sort needs a strict weak ordering.
      const auto da = text(a, key), db = text(b, key);
      if (da != db) return db.empty() ? !da.empty() : (!da.empty() && da > db);
    }
    return a["id"].get<std::int64_t>() > b["id"].get<std::int64_t>();
  });
}

// With 25 records and pages of 10, pages is (25 + 9) / 10 = 3, and page 3 shows rows 21 to 25.
// Page 9 shows none, so from and to are 0, and previous_page is min(8, 3) = 3, the last real page.
// page_size must not be 0.
json pagination(std::int64_t page, std::int64_t page_size, std::int64_t shown, std::int64_t total) {
  const std::int64_t pages = (total + page_size - 1) / page_size;
  const std::int64_t from = shown == 0 ? 0 : (page - 1) * page_size + 1;
  return {{"from", from},
          {"to", shown == 0 ? 0 : from + shown - 1},
          {"total", total},
          {"current_page", page},
          {"total_pages", pages},
          {"previous_page", page > 1 ? json(std::min(page - 1, std::max<std::int64_t>(pages, 1))) : json()},
          {"next_page", page < pages ? json(page + 1) : json()}};
}

// The parameter is generic because the name arrays may differ in length and so in type. Position i
// gets the id base + i, so a new name belongs at the end; in front it would renumber the rest.
json titled(const auto& names, std::int64_t base) {
  json list = json::array();
  for (std::size_t i = 0; i < names.size(); ++i) list.push_back({{"id", base + static_cast<std::int64_t>(i)}, {"title", names[i]}});
  return list;
}

// Invalid JSON, a missing id and an unknown id all give an empty result, so the routes answer them
// alike.
std::optional<Item> item_of(ServiceState& state, const LoggedRequest& request, const char* name) {
  const auto body = json_body(request);
  const auto id = body ? json_i64(*body, name) : std::nullopt;
  return id ? state.catalog.item(*id) : std::nullopt;
}

// Removed items come back as newly created ones, with the restore in their timeline.
bool restore_item(ServiceState& state, Item item) {
  // The merged record makes an item without its own status read as "completed", which is refused,
  // and supplies a timeline array when extra has none.
  const json record = item_record(state, item);
  if (text(record, "status") != "removed") return false;
  json timeline = record["status_timeline"];
  timeline.push_back({{"from_status", "removed"}, {"to_status", "created"}, {"created_at", "2026-12-02T09:00:00Z"}});
  item.extra.update({{"status", "created"}, {"status_enum", "created"}, {"is_completed", false}, {"percent", 0},
                     {"removed_at", nullptr}, {"status_timeline", timeline}});
  // item is a copy, so the change counts only once it is handed back to the catalog.
  state.catalog.add_item(std::move(item));
  return true;
}

// --- the generated catalogue --------------------------------------------------------------

constexpr std::array TYPES{"siterip", "seedbox", "movie", "upload"};
constexpr std::array WORDS{"Aurora", "Basalt", "Cedar", "Delta", "Ember", "Fjord", "Granite", "Harbor",
                           "Iris", "Juniper", "Kestrel", "Lagoon", "Meadow", "Nimbus", "Orchard", "Prairie"};
constexpr std::array NOUNS{"sessions", "expedition", "archive", "chronicles", "field notes", "reels", "collection"};
// Must stay in the order an item passes through them, as timeline_to walks the array and stops at
// the item's status.
constexpr std::array STEPS{"created", "started", "transferring", "transferred", "completed"};

std::string status_of(std::int64_t n) {
  // Earlier tests win over later ones: 17 ends in 7 but is "initialized", 38 is "transferred"
  // rather than "error_file_not_found", and 0, a multiple of 23, is "error_transfer_failed". The
  // rest go by the last digit, with 0 to 4 completed.
  if (n % 23 == 0) return "error_transfer_failed";
  if (n % 19 == 0) return "transferred";
  if (n % 17 == 0) return "initialized";
  switch (n % 10) {
    case 5: return "transferring";
    case 6: return "created";
    case 7: return "removed";
    case 8: return "error_file_not_found";
    case 9: return "started";
    default: return "completed";
  }
}

// A time `days_back` days before 2026-11-29 (further items reach back across months).
std::string at(int days_back, int hour, int minute = 0) {
  using namespace std::chrono;
  // The subtraction runs on a day count and is turned back into a calendar date, so 29 days back
  // gives 2026-10-31. Hour and minute are printed as given and must already be in range.
  const year_month_day date{sys_days{year{2026} / November / 29} - days{days_back}};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:00Z", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), hour, minute);
  return out;
}

// For "transferring" at hour 20 the steps are created at 20:00, started at 20:07 and transferring
// at 20:14, where the loop returns. "initialized" has no steps yet, and "removed" passes through
// all of STEPS before its own step at minute 35.
json timeline_to(const std::string& status, int days_back, int hour) {
  json timeline = json::array();
  std::string from;
  int minute = 0;
  auto add = [&](const std::string& to) {
    timeline.push_back({{"from_status", from.empty() ? json() : json(from)}, {"to_status", to}, {"created_at", at(days_back, hour, minute)}});
    from = to;
    minute += 7;
  };
  if (status == "initialized") return timeline;
  for (const char* step : STEPS) {
    add(step);
    if (status == step) return timeline;
  }
  if (status == "removed") add("removed");
  if (status.starts_with("error_")) {
    timeline.erase(timeline.begin() + 2, timeline.end());
    add(status);
  }
  return timeline;
}

}  // namespace

// Every value is worked out from n, without randomness or the clock, so the same range gives the
// same items and two adjoining ranges give what one call over both would. n must not be negative,
// as it indexes the name arrays.
GeneratedItems generate_dashboard_items(std::int64_t first, std::int64_t count) {
  constexpr std::uint64_t KiB = 1024;
  GeneratedItems out;
  for (std::int64_t n = first; n < first + count; ++n) {
    const std::int64_t id = DASHBOARD_FIRST_ITEM + n;
    const std::string type = TYPES[static_cast<std::size_t>(n) % TYPES.size()];
    const std::string status = status_of(n);
    const bool completed = status == "completed";
    // Six items a day, three hours apart: n = 7 lies one day back at 20:00. Creation times fall as
    // n grows, so among these items the newest-first order begins with the lowest ids.
    const int days_back = static_cast<int>(n / 6);
    const int hour = 23 - static_cast<int>((n % 6) * 3);
    const std::string title = std::string(WORDS[static_cast<std::size_t>(n) % WORDS.size()]) + " " +
                              NOUNS[static_cast<std::size_t>(n / 3) % NOUNS.size()] + " " + std::to_string(n + 1);
    const std::int64_t category = CATEGORY_BASE + n % static_cast<std::int64_t>(CATEGORIES.size());
    // These keys override the defaults in item_record. A transferring item has 35 to 84 percent: n
    // = 25 gives 35 + 25 = 60, and a remaining time of 300 + 60 * 5 = 600. A null delivered_at or
    // removed_at puts the item last when sorting by that date.
    json extra{{"type", type},
               {"job_type", type},
               {"status", status},
               {"status_enum", status},
               {"status_timeline", timeline_to(status, days_back, hour)},
               {"is_completed", completed},
               {"percent", completed ? 100 : status == "transferring" ? 35 + n % 50 : 0},
               {"remaining_time", status == "transferring" ? 300 + 60 * (n % 20) : 0},
               {"created_at", at(days_back, hour)},
               {"delivered_at", completed ? json(at(days_back, hour, 35)) : json()},
               {"removed_at", status == "removed" ? json(at(days_back, hour, 50)) : json()},
               {"is_in_archive", n % 13 == 0},
               {"is_favorite", n % 7 == 0},
               {"is_paused", status == "created" && n % 4 == 2},
               {"is_upload", type == "upload"},
               {"source", {{"id", 5000 + n}, {"title", title}, {"slug", "https://example.com/sources/" + std::to_string(5000 + n)},
                           {"show_link", type == "siterip"},
                           {"parent_category", {{"id", category}, {"title", CATEGORIES[static_cast<std::size_t>(category - CATEGORY_BASE)]}}},
                           {"tags", json::array({{{"title", "demo"}}})}}}};
    // Movies are n = 2, 6, 10, 14 and so on, so n / 4 switches the category with each movie and n
    // / 8 the studio with every second one. Those first four cover the pairs 11/21, 12/21, 11/22
    // and 12/22. The 2 has to match the length of both lists.
    if (type == "movie") {
      extra["movie_category_id"] = MOVIE_CATEGORY_BASE + (n / 4) % 2;
      extra["movie_studio_id"] = STUDIO_BASE + (n / 8) % 2;
    }
    if (n % 11 == 0) extra["job_convert_ai"] = {{"is_in_progress", false}, {"is_completed", true}};
    if (n % 9 == 3) extra["job_convert_transcode"] = {{"is_in_progress", n % 2 == 1}, {"is_completed", n % 2 == 0}};
    if (n % 31 == 4) extra["is_source_maintenance"] = true;
    if (n % 37 == 6) extra["is_drive_fail"] = true;
    if (id == DASHBOARD_PLEX_ITEM) {
      extra["is_moved_to_plex"] = true;
      extra["job_plex_node_move"] = {{"status", "completed"}, {"plex_node_id", DASHBOARD_PLEX_NODE}};
    }
    out.items.push_back({.id = id, .title = title, .extra = extra});

    const int files = id == DASHBOARD_FOLDERS_ITEM ? 36 : 1 + static_cast<int>(n % 3);
    for (int f = 0; f < files; ++f) {
      // File f = 17 lies in "Season 2/Disc 2", as 17 / 12 = 1 and (17 / 4) % 3 = 1. The 36 files
      // fill three seasons of three discs with four clips each.
      const std::string folder = id == DASHBOARD_FOLDERS_ITEM
                                     ? "Season " + std::to_string(1 + f / 12) + "/Disc " + std::to_string(1 + (f / 4) % 3)
                                     : "";
      // Item ids are 100 apart after the multiplication, so an item can hold 100 files before its
      // file ids run into the next item's. Sizes stay between 64 and 963 KiB: n = 1, f = 1 gives
      // 64 + 48 = 112.
      out.files.push_back({.job_id = id, .file_id = id * 100 + f,
                       .name = "clip-" + std::to_string(f + 1) + (type == "siterip" && f % 2 ? ".jpg" : ".mp4"),
                       .path = folder, .size = (64 + static_cast<std::uint64_t>((n * 37 + f * 11) % 900)) * KiB,
                       .hop = true});
    }
  }
  return out;
}

void seed_dashboard_catalog(Server& server) {
  auto generated = generate_dashboard_items(0, DASHBOARD_ITEMS);
  for (auto& item : generated.items) server.add_item(std::move(item));
  for (auto& file : generated.files) server.add_file(std::move(file));
}

// One pass over the catalog filters and counts; what is left is sorted and cut to a page. Invalid
// JSON is treated as an empty request and gives the default first page.
Reply jobs_list_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const json body = json_body(request).value_or(json::object());
  std::int64_t page = std::max<std::int64_t>(1, json_i64(body, "page").value_or(1));
  const std::string wanted = text(body, "job_status");
  json counts{{"all", 0}, {"created", 0}, {"started", 0}, {"transferring", 0}, {"transferred", 0},
              {"completed", 0}, {"removed", 0}, {"error_unavailable", 0}, {"error_transfer_failed", 0}};
  json plex_counts = json::object();
  std::vector<json> shown;
  for (const auto& item : state.catalog.items()) {
    json record = item_record(state, item);
    if (!matches(record, body)) continue;
    const std::string group = status_group(text(record, "status_enum"));
    // Counted before the job_status filter, so the other statuses keep their numbers while one is
    // chosen. A group without a counter adds to "all" only.
    counts["all"] = counts["all"].get<int>() + 1;
    if (counts.contains(group)) counts[group] = counts[group].get<int>() + 1;
    if (record.contains("job_plex_node_move")) {
      const auto s = text(record["job_plex_node_move"], "status");
      plex_counts[s] = plex_counts.value(s, 0) + 1;
    }
    if (!wanted.empty() && group != wanted) continue;
    shown.push_back(std::move(record));
  }
  sort_records(shown, text(body, "sort"));
  const auto total = static_cast<std::int64_t>(shown.size());
  json data = json::array();
  const std::int64_t page_size = std::max<std::int64_t>(1, state.listing_page_size.load());
  for (std::int64_t i = (page - 1) * page_size; i < std::min(total, page * page_size); ++i) {
    data.push_back(std::move(shown[static_cast<std::size_t>(i)]));
  }
  // Taken before data is moved into the reply: the elements of a braced list are evaluated in
  // order, so data would already be empty when pagination needs the number.
  const auto count = static_cast<std::int64_t>(data.size());
  return json_reply(200, {{"status", true},
                          {"data", std::move(data)},
                          {"pagination", pagination(page, page_size, count, total)},
                          {"job_status_counts", counts},
                          {"plex_transfer_status_counts", plex_counts},
                          {"plex_storage_transfer_status_counts", json::object()}});
}

// An unknown item is answered with 200 and null data here, while the archive, single restore and
// restart routes answer 404.
Reply job_show_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto item = item_of(state, request, "id");
  return json_reply(200, {{"status", true}, {"data", item ? item_record(state, *item) : json()}});
}

Reply job_categories_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"data", titled(CATEGORIES, CATEGORY_BASE)}});
}

Reply movie_categories_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"data", titled(MOVIE_CATEGORIES, MOVIE_CATEGORY_BASE)}});
}

Reply movie_studios_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"data", titled(STUDIOS, STUDIO_BASE)}});
}

// POST moves to Trash, DELETE takes back out of it.
Reply job_archive_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  auto item = item_of(state, request, "id");
  if (!item) return error_reply(404, "This item does not exist.");
  const bool to_trash = request.method == "POST";
  // Read from the merged record, since an item without is_in_archive in extra counts as not in
  // Trash. Asking for the state the item already has is refused and writes nothing.
  if (flag(item_record(state, *item), "is_in_archive") == to_trash) {
    return error_reply(422, to_trash ? "This item is already in Trash." : "This item is not in Trash.");
  }
  item->extra["is_in_archive"] = to_trash;
  state.catalog.add_item(std::move(*item));
  return json_reply(200, {{"status", true}, {"message", to_trash ? "Moved to Trash." : "Restored from Trash."}});
}

Reply job_restore_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  auto item = item_of(state, request, "id");
  if (!item) return error_reply(404, "This item does not exist.");
  if (!restore_item(state, std::move(*item))) return error_reply(422, "Only removed items can be restored.");
  return json_reply(200, {{"status", true}, {"message", "Restored for download."}});
}

Reply job_restore_batch_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const json body = json_body(request).value_or(json::object());
  json results = json::array();
  // An id that is unknown or not removed gets status false in its own row, and the others still go
  // through. Because of id_set the rows come in ascending order, one per distinct id, whatever
  // order the request had.
  for (const auto id : id_set(body, "ids")) {
    auto item = state.catalog.item(id);
    const bool done = item && restore_item(state, std::move(*item));
    results.push_back({{"id", id}, {"status", done}, {"message", done ? json() : json("This item cannot be restored.")}});
  }
  return json_reply(200, {{"status", true}, {"results", results}});
}

Reply job_restart_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  auto item = item_of(state, request, "job_id");
  if (!item) return error_reply(404, "This item does not exist.");
  // Restarting clears the drive failure flag and leaves status and percent as they are.
  item->extra["is_drive_fail"] = false;
  state.catalog.add_item(std::move(*item));
  return json_reply(200, {{"status", true}});
}

Reply plex_orders_route(ServiceState&, const LoggedRequest&, const Fault*) {
  // The node id is the one the generator writes into job_plex_node_move, so filtering the job list
  // by this node finds that item.
  return json_reply(200, {{"status", true},
                          {"data", json::array({{{"id", 1}, {"plex_node", {{"id", DASHBOARD_PLEX_NODE}, {"title", "Living room box"}}}}})}});
}

}  // namespace demo_service
