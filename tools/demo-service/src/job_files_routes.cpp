// The file list of one item under "/account/jobs": the filtered, sorted and paged files with
// their trash figures, and the actions on them (trash and restore, rename, selection, unzip,
// PDF pages). Everything is worked out from the catalog's files and the marks the actions
// leave, so a list answer always shows what the actions did.
#include <algorithm>
#include <cctype>
#include <ctime>

#include "routes.hpp"

namespace demo_service {
namespace {

using nlohmann::json;
using Clock = std::chrono::system_clock;

constexpr auto TRASH_KEEP = std::chrono::hours(24 * 7);
constexpr std::int64_t MAX_PER_PAGE = 100;

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The part after the last dot, in lower case: "a.tar.GZ" gives "gz". A name with no dot, with its
// last dot in front (".zip") or with a dot at the end gives "".
std::string extension_of(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 || dot + 1 == name.size() ? "" : lower(name.substr(dot + 1));
}

// Goes by the extension alone. Callers pass the catalog's name, not the display name, so a rename
// leaves the type as it was.
std::string filetype_of(const std::string& name) {
  const std::string ext = extension_of(name);
  for (const char* video : {"mp4", "mkv", "mov", "avi", "webm", "m4v"}) {
    if (ext == video) return "video";
  }
  for (const char* image : {"jpg", "jpeg", "png", "webp", "gif"}) {
    if (ext == image) return "image";
  }
  for (const char* audio : {"flac", "mp3", "wav", "m4a", "ogg"}) {
    if (ext == audio) return "audio";
  }
  if (ext == "zip") return "zip";
  if (ext == "pdf") return "pdf";
  return "other";
}

std::string full_path(const FileEntry& entry) {
  return entry.path.empty() ? entry.name : entry.path + "/" + entry.name;
}

// gmtime_r fills the local tm in UTC, which is what makes the literal Z in the format true.
// Fractions of a second are lost.
std::string iso_time(Clock::time_point at) {
  const std::time_t t = Clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Media facts of a video, derived from the file id so that rows differ but never change.
json media_of(const FileEntry& entry) {
  // For file_id 101: 101 % 3 = 2 picks 3840x2160 and av1, 101 % 5 = 1 gives a bit rate of
  // 5,000,000, the odd id gives 25/1, and the duration is 95.5 + 101 = 196.5. SIZES and CODECS
  // share one index, so they must keep the same length.
  static constexpr std::array<std::pair<int, int>, 3> SIZES{{{1920, 1080}, {1280, 720}, {3840, 2160}}};
  static constexpr std::array CODECS{"h264", "hevc", "av1"};
  const auto pick = static_cast<std::size_t>(entry.file_id % 3);
  const std::uint64_t bit_rate = 4'000'000 + static_cast<std::uint64_t>(entry.file_id % 5) * 1'000'000;
  return {{"width", SIZES[pick].first},
          {"height", SIZES[pick].second},
          {"video_codec", CODECS[pick]},
          {"bit_rate", bit_rate},
          {"frame_rate", entry.file_id % 2 == 0 ? "30000/1001" : "25/1"},
          // Minutes long, whatever the generated file's size: the list shows a believable figure.
          {"duration", 95.5 + static_cast<double>(entry.file_id % 4000)}};
}

// Joins the catalog's entry with its marks, looked up afresh at each call. Whether a file can be
// restored or renamed follows from deleted_at alone, so the two flags are opposites. A type other
// than video has null media.
json file_record(const ServiceState& state, const FileEntry& entry) {
  const FileMarks marks = state.file_marks.of(entry.job_id, entry.file_id);
  const bool deleted = marks.deleted_at.has_value();
  const std::string type = filetype_of(entry.name);
  json record{{"id", entry.file_id},
              {"path", full_path(entry)},
              {"filename", entry.name},
              {"display_filename", marks.display_name ? json(*marks.display_name) : json()},
              {"filetype", type},
              {"size", entry.size},
              {"percent", 100},
              {"cover_100", json()},
              {"is_deleted", deleted},
              {"quarantined_at", json()},
              {"quarantine_due_at", deleted ? json(iso_time(*marks.deleted_at + TRASH_KEEP)) : json()},
              {"can_restore_hidden", deleted},
              {"can_rename", !deleted},
              {"checked", false},
              {"selected", marks.selected},
              {"media", type == "video" ? media_of(entry) : json()}};
  return record;
}

std::string shown_name(const ServiceState& state, const FileEntry& entry) {
  return state.file_marks.of(entry.job_id, entry.file_id).display_name.value_or(entry.name);
}

// Only a JSON true counts; a missing key, null, 1 or "true" reads as false.
bool flag(const json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// An unknown item gives "", while a known one without a job_type string counts as "upload", the
// default the job list's records use too.
std::string item_type(const ServiceState& state, std::int64_t job_id) {
  const auto item = state.catalog.item(job_id);
  if (!item) return "";
  const auto it = item->extra.find("job_type");
  return it != item->extra.end() && it->is_string() ? it->get<std::string>() : "upload";
}

// The file a request names by `name_job` and `name_file`, when the catalog has it.
std::optional<FileEntry> named_file(const ServiceState& state, const json& body, const char* name_job,
                                    const char* name_file) {
  const auto job = json_i64(body, name_job);
  const auto file = json_i64(body, name_file);
  if (!job || !file) return std::nullopt;
  return state.catalog.file(*job, *file);
}

// Call it after file_marks.set, since file_record reads the marks again and would otherwise show
// the old state.
Reply file_answer(const ServiceState& state, const FileEntry& entry) {
  return json_reply(200, {{"status", true}, {"data", file_record(state, entry)}});
}

// An action that the file list's rules forbid is answered with HTTP 200, status false and a
// message, unlike malformed requests and unknown ids, which get a 4xx from error_reply.
Reply refusal(std::string message) {
  return json_reply(200, {{"status", false}, {"message", std::move(message)}});
}

// A zip's contents appear next to it once unzipped, in a folder named after it; the ids are
// derived from the zip's own, so unzipping twice changes nothing.
void unzip_into_catalog(ServiceState& state, const FileEntry& zip) {
  // Cuts the four characters of ".zip", so the caller must have checked the extension:
  // "docs/set.zip" becomes the folder "docs/set".
  const std::string folder = full_path(zip).substr(0, full_path(zip).size() - 4);
  for (std::int64_t i = 1; i <= 3; ++i) {
    // Zip 1200 gets the pages 12001, 12002 and 12003. Marks are kept by id and are not touched
    // here, so a page trashed earlier stays in the trash after another unzip.
    state.catalog.add_file({.job_id = zip.job_id,
                            .file_id = zip.file_id * 10 + i,
                            .name = "page-" + std::to_string(i) + ".jpg",
                            .path = folder,
                            .size = 200'000 + static_cast<std::uint64_t>(i) * 1'111,
                            .hop = true});
  }
}

}  // namespace

Reply job_files_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto job_id = json_i64(*body, "id");
  if (!job_id || !state.catalog.item(*job_id)) return error_reply(404, "Item not found.");
  const std::int64_t per_page = std::clamp<std::int64_t>(json_i64(*body, "per_page").value_or(10), 1, MAX_PER_PAGE);
  const std::int64_t page = std::max<std::int64_t>(1, json_i64(*body, "page").value_or(1));
  const auto q_it = body->find("q");
  const std::string q = q_it != body->end() && q_it->is_string() ? lower(q_it->get<std::string>()) : "";
  const bool trash_view = flag(*body, "deleted");
  const bool mp4 = flag(*body, "mp4");
  const bool video_only = flag(*body, "video_only");
  // The string test comes first because operator[] on a const JSON object needs the key to exist.
  const bool by_size = body->value("sort", json()).is_string() && (*body)["sort"] == "size";

  std::vector<FileEntry> shown;
  std::int64_t trash = 0;
  std::optional<Clock::time_point> next_removal;
  for (const auto& entry : state.catalog.files_of(*job_id)) {
    const FileMarks marks = state.file_marks.of(entry.job_id, entry.file_id);
    // Counted before the filters, so the trash figures cover the whole item whichever view, search
    // or page is asked for. next_removal keeps the earliest due time and stays empty when nothing
    // is in the trash.
    if (marks.deleted_at) {
      ++trash;
      const auto due = *marks.deleted_at + TRASH_KEEP;
      if (!next_removal || due < *next_removal) next_removal = due;
    }
    // A request shows one side only: trashed files when "deleted" is true, the others otherwise.
    if (marks.deleted_at.has_value() != trash_view) continue;
    // A file matches when q occurs in its shown name or its catalog path, ignoring case, so a
    // renamed file can still be found by its old name.
    if (!q.empty() && lower(shown_name(state, entry)).find(q) == std::string::npos &&
        lower(full_path(entry)).find(q) == std::string::npos) {
      continue;
    }
    if (mp4 && extension_of(entry.name) != "mp4") continue;
    if (video_only && filetype_of(entry.name) != "video") continue;
    shown.push_back(entry);
  }
  // Equal sizes fall through to the path order and file_id settles equal paths, so walking the
  // pages neither repeats nor skips a file while the data is unchanged.
  std::ranges::stable_sort(shown, [by_size](const FileEntry& a, const FileEntry& b) {
    if (by_size && a.size != b.size) return a.size > b.size;
    return std::pair(full_path(a), a.file_id) < std::pair(full_path(b), b.file_id);
  });

  const auto total = static_cast<std::int64_t>(shown.size());
  // Rounds up: 25 files at 10 a page give (25 + 9) / 10 = 3. An empty list still has one page.
  const std::int64_t pages = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
  json data = json::array();
  for (std::int64_t i = (page - 1) * per_page; i < std::min(total, page * per_page); ++i) {
    data.push_back(file_record(state, shown[static_cast<std::size_t>(i)]));
  }
  // Page 3 of 25 files at 10 a page runs from 21 to 25. A page past the end has no rows, and from
  // and to are both 0.
  const std::int64_t from = data.empty() ? 0 : (page - 1) * per_page + 1;
  return json_reply(
      200, {{"status", true},
            {"data", data},
            {"pagination",
             {{"from", from},
              {"to", from == 0 ? 0 : from + static_cast<std::int64_t>(data.size()) - 1},
              {"total", total},
              {"current_page", page},
              {"total_pages", pages},
              {"previous_page", page > 1 ? json(page - 1) : json()},
              {"next_page", page < pages ? json(page + 1) : json()}}},
            // Nothing is quarantined early here: every trash file waits for its seven days.
            {"hidden_files_count", trash},
            {"hidden_quarantine_pending_count", trash},
            {"hidden_quarantine_next_at", next_removal ? json(iso_time(*next_removal)) : json()}});
}

// With "delete" true the file goes to the trash, otherwise it comes back. Deleting a trashed file
// again keeps its first deleted_at, so the seven days do not start over, and restoring a file that
// is not in the trash changes nothing.
Reply job_file_delete_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto entry = named_file(state, *body, "job_id", "file_id");
  if (!entry) return error_reply(404, "File not found.");
  FileMarks marks = state.file_marks.of(entry->job_id, entry->file_id);
  const bool to_trash = flag(*body, "delete");
  if (to_trash && !marks.deleted_at) {
    const auto files = state.catalog.files_of(entry->job_id);
    // The file itself is still unmarked at this point and counts as kept, so a count of 1 means it
    // is the last one outside the trash.
    const auto kept = std::ranges::count_if(files, [&](const FileEntry& f) {
      return !state.file_marks.of(f.job_id, f.file_id).deleted_at.has_value();
    });
    if (kept <= 1) return refusal("The last file of an item cannot be deleted. Move the item to Trash instead.");
    marks.deleted_at = Clock::now();
  } else if (!to_trash) {
    marks.deleted_at.reset();
  }
  state.file_marks.set(entry->job_id, entry->file_id, marks);
  return file_answer(state, *entry);
}

Reply job_file_rename_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto entry = named_file(state, *body, "job_id", "file_id");
  if (!entry) return error_reply(404, "File not found.");
  // Read, altered and written back as a whole, because set replaces the record; starting from a
  // fresh FileMarks would drop the selection.
  FileMarks marks = state.file_marks.of(entry->job_id, entry->file_id);
  if (marks.deleted_at) return refusal("A file in the trash cannot be renamed.");
  const auto name = body->find("name");
  // No name, or null, takes the display name away and the catalog's name shows again. The string
  // check has to come before the later branches, since get<std::string> throws on another JSON
  // type.
  if (name == body->end() || name->is_null()) {
    marks.display_name.reset();
  } else if (!name->is_string() || name->get<std::string>().empty()) {
    return refusal("The name cannot be empty.");
  } else if (name->get<std::string>().find_first_of("/\\") != std::string::npos) {
    return refusal("The name cannot contain / or \\.");
  } else if (name->get<std::string>().size() > 255) {
    return refusal("The name is longer than 255 characters.");
  } else {
    marks.display_name = name->get<std::string>();
  }
  state.file_marks.set(entry->job_id, entry->file_id, marks);
  return file_answer(state, *entry);
}

Reply job_file_select_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto entry = named_file(state, *body, "job_id", "file_id");
  if (!entry) return error_reply(404, "File not found.");
  if (item_type(state, entry->job_id) != "siterip") return refusal("Only files of a site rip are selected for delivery.");
  FileMarks marks = state.file_marks.of(entry->job_id, entry->file_id);
  marks.selected = true;
  state.file_marks.set(entry->job_id, entry->file_id, marks);
  return file_answer(state, *entry);
}

// Invalid JSON ends in the same 404 as an unknown item. The single selection takes "siterip" items
// only, while this route refuses only "upload", so a "movie" item passes here.
Reply job_files_select_all_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  const auto job_id = body ? json_i64(*body, "job_id") : std::nullopt;
  const auto item = job_id ? state.catalog.item(*job_id) : std::nullopt;
  if (!item) return error_reply(404, "Item not found.");
  if (item_type(state, item->id) == "upload") return refusal("Every file of an upload is delivered already.");
  for (const auto& entry : state.catalog.files_of(item->id)) {
    FileMarks marks = state.file_marks.of(entry.job_id, entry.file_id);
    marks.selected = true;
    state.file_marks.set(entry.job_id, entry.file_id, marks);
  }
  json data{{"id", item->id}, {"title", item->title}};
  data.update(item->extra);
  // Written after the update because extra may bring its own is_paused. The value is in the answer
  // only; the catalog is not changed.
  data["is_paused"] = false;
  return json_reply(200, {{"status", true}, {"data", data}});
}

Reply job_unzip_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto entry = named_file(state, *body, "id", "job_file_id");
  if (!entry) return error_reply(404, "File not found.");
  if (extension_of(entry->name) != "zip") return refusal("Only .zip files can be unzipped.");
  unzip_into_catalog(state, *entry);
  return json_reply(200, {{"status", true}, {"message", "Unzipped " + entry->name + "."}});
}

Reply job_unzip_all_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  const auto job_id = body ? json_i64(*body, "id") : std::nullopt;
  if (!job_id || !state.catalog.item(*job_id)) return error_reply(404, "Item not found.");
  int zips = 0;
  for (const auto& entry : state.catalog.files_of(*job_id)) {
    // Trashed zips are not counted either, so an item whose zips are all in the trash gets the
    // refusal below. The pages added are .jpg files and bring no further zips.
    if (extension_of(entry.name) != "zip" || state.file_marks.of(entry.job_id, entry.file_id).deleted_at) continue;
    unzip_into_catalog(state, entry);
    ++zips;
  }
  if (zips == 0) return refusal("This item has no .zip files.");
  return json_reply(200, {{"status", true}, {"message", "Unzipped " + std::to_string(zips) + " .zip files."}});
}

Reply job_pdf_all_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  const auto job_id = body ? json_i64(*body, "id") : std::nullopt;
  if (!job_id || !state.catalog.item(*job_id)) return error_reply(404, "Item not found.");
  const auto files = state.catalog.files_of(*job_id);
  const auto pdfs = std::ranges::count_if(files, [](const FileEntry& f) { return extension_of(f.name) == "pdf"; });
  if (pdfs == 0) return refusal("This item has no .pdf files.");
  return json_reply(200, {{"status", true}, {"message", "Converting " + std::to_string(pdfs) + " .pdf files to .jpg."}});
}

}  // namespace demo_service
