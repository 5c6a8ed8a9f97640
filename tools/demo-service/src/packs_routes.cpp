// Upscale packs under "/account/ai": the pack list with its filters and totals, a pack's files,
// subscriptions, Trash, the wishlist and the comparison of an AI-enhanced file, whose
// screenshots arrive over the live-update socket; the Hub conversations about packs, the
// balance, the notification preferences and the screenshot pictures.
//
//   POST /account/ai/pack/latest       filter, page, page_size  -> packs, pagination, totals
//   POST /account/ai/pack/files        pack_id, page, my, wishlist, q -> upscales, pagination,
//                                      wishlist_video_ids, in_progress_files
//   POST /account/ai/pack/subscribe, /unsubscribe, /archive    pack_id
//   POST|DELETE /account/ai/pack/file/wishlist                 video_id
//   POST /account/ai/pack/compare_frames/{status,generate,set,delete,reset} and
//   POST /account/jobs/ai/compare_frames/{view,status,generate,set}
//                                      job_convert_file_id (frames for set) -> {"data": state}
//   GET  /hub/conversations?scope=upscale, POST /account/balance,
//   POST|PUT /account/preferences/notifications
//   GET  /api/screenshot/view?file=F&frame=N   a picture of that frame (SVG)
//   POST /api/screenshot/load, /api/screenshot/comparsion      {"status": true, "data": []}
//
// Test control (X-Control-Token as for every "/_control/" path):
//   POST /_control/packs/screenshots   {"job_convert_file_id", "percent"?, "frames"?: n}
//                                      pushes progress and the next n frames to every socket;
//                                      at 100 % the screenshots are ready -> {"sessions"}
//   POST /_control/packs/publish       {"job_convert_file_id"}: the rendered clip is published
#include <algorithm>
#include <set>

#include <openssl/crypto.h>

#include "routes.hpp"

namespace demo_service {
namespace {

using nlohmann::json;

// Fixed for a pack's files, whereas the pack list lets the request choose its page size.
constexpr std::int64_t FILES_PAGE_SIZE = 20;
// Limits the frames chosen for a clip, not the number of screenshots taken.
constexpr int MAX_FRAMES = 5;

// A missing field counts as false, and so does a value of another type, such as 1 or "true".
bool flag(const json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes outside ASCII would have as plain char.
std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Ownership of a pack goes by the user id, not the user name, and is separate from owning the
// upscales in it.
bool mine(const ServiceState& state, const PackEntry& pack) { return pack.user_id == state.account().user_id; }
// Bought upscales count as owned in the filters, the totals and the download links alike.
bool owned(const UpscaleEntry& upscale) { return upscale.owned || upscale.bought; }

std::uint64_t pack_size(const PackEntry& pack) {
  std::uint64_t size = 0;
  for (const auto& upscale : pack.upscales) size += upscale.size;
  return size;
}

// per_page must be at least 1, as it divides. With 45 entries, 20 a page, there are (45 + 19) / 20
// = 3 pages; page 3 runs from 41 to 45 with no next page. Page 4 would start at 61, past the
// total, so from and to are both 0. An empty list still has one page.
json pagination(std::int64_t page, std::int64_t per_page, std::int64_t total) {
  const std::int64_t pages = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
  const std::int64_t from = total == 0 ? 0 : (page - 1) * per_page + 1;
  const std::int64_t to = std::min(total, page * per_page);
  return {{"from", from > total ? 0 : from},
          {"to", from > total ? 0 : to},
          {"total", total},
          {"current_page", page},
          {"total_pages", pages},
          {"previous_page", page > 1 ? json(page - 1) : json()},
          {"next_page", page < pages ? json(page + 1) : json()}};
}

json pack_record(const ServiceState& state, const PackEntry& pack) {
  std::int64_t my_files = 0;
  for (const auto& upscale : pack.upscales) my_files += owned(upscale) ? 1 : 0;
  // The pack keeps its user id as text and the record gives a number, or null when it is empty. A
  // text that is no number makes std::stoll throw. The cover is frame 0 of the screenshot picture,
  // with the pack's id in place of a file's.
  return {{"id", pack.id},
          {"title", pack.title},
          {"slug", "/upscales/pack/" + std::to_string(pack.id)},
          {"created_at", pack.created_at},
          {"username", pack.username},
          {"user_id", pack.user_id.empty() ? json() : json(std::stoll(pack.user_id))},
          {"latest_file_added_at", pack.latest_file_added_at},
          {"cover_250", state.origin + "/api/screenshot/view?file=" + std::to_string(pack.id) + "&frame=0"},
          {"is_adult", pack.adult},
          {"is_subscribed", pack.subscribed},
          {"is_in_archive", pack.in_archive},
          {"status", pack.removed ? "removed" : "active"},
          {"type", pack.type},
          {"size", pack_size(pack)},
          {"files_count", pack.upscales.size()},
          {"my_files_count", my_files},
          {"found_videos_count", pack.upscales.size()},
          {"in_progress_files_count", pack.in_progress},
          {"in_progress_files_total_count", pack.in_progress_total},
          {"compare_clips", pack.compare_clips},
          {"chat_messages_total", 0},
          {"chat_participants_total", 0},
          {"allow_files_bypass_enhance_service", pack.bypass_enhance}};
}

// One number serves as id and job_convert_file_id, so the wishlist and comparison routes accept it
// as it stands. The link has the negated id as its job, matching how add_pack_to files the
// upscale; it is null for upscales that were not filed.
json upscale_record(const UpscaleEntry& upscale) {
  const bool downloadable = owned(upscale);
  return {{"id", upscale.id},
          {"job_convert_file_id", upscale.id},
          {"title", upscale.title},
          {"size", upscale.size},
          {"mp4_url", downloadable ? json("/api/jobs/s3-download/" + std::to_string(-upscale.id) + "/" +
                                          std::to_string(upscale.id))
                                   : json()},
          {"is_current_user_owner", upscale.owned},
          {"is_current_user_bought", upscale.bought},
          {"is_drive_fail", upscale.drive_fail},
          {"download_unavailable_reason", json()}};
}

// A missing, zero or negative page becomes 1, so the offsets computed from it do not go below
// zero.
std::int64_t page_of(const json& body) { return std::max<std::int64_t>(1, json_i64(body, "page").value_or(1)); }

std::optional<json> body_of(const LoggedRequest& request) { return json_body(request); }

// Used for the comparison record and for the live message, so a frame has the same address in
// both.
std::string frame_url(const ServiceState& state, std::int64_t file_id, int frame) {
  return state.origin + "/api/screenshot/view?file=" + std::to_string(file_id) + "&frame=" + std::to_string(frame);
}

// Shared by all steps of compare_frames_route. The clip has a link in the state "published" and
// null in the others.
json compare_record(const ServiceState& state, std::int64_t file_id, const CompareState& compare) {
  json frames = json::array();
  for (const int frame : compare.frames) frames.push_back({{"frame", frame}, {"url", frame_url(state, file_id, frame)}});
  return {{"status", true},
          {"data",
           {{"job_convert_file_id", file_id},
            {"state", compare.state},
            {"progress", compare.progress},
            {"frames", frames},
            {"selected_frames", compare.selected},
            {"clip_url", compare.state == "published" ? json(state.origin + "/api/jobs/s3-download/" +
                                                             std::to_string(-file_id) + "/" +
                                                             std::to_string(file_id))
                                                      : json()}}}};
}

// The query value of a name, or the empty text.
std::string query_value(const LoggedRequest& request, std::string_view name) {
  // Searches the raw target and returns the value as sent, without percent-decoding. The first
  // pair with the name wins.
  const auto q = request.target.find('?');
  if (q == std::string::npos) return "";
  std::string_view rest = std::string_view(request.target).substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    // Without "=", eq is npos and substr yields the whole pair, so a bare name would match; the
    // second test rules that out.
    if (pair.substr(0, eq) == name && eq != std::string_view::npos) return std::string(pair.substr(eq + 1));
    rest = amp == std::string_view::npos ? "" : rest.substr(amp + 1);
  }
  return "";
}

}  // namespace

Reply pack_list_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = body_of(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const std::int64_t page = page_of(*body);
  // The lower bound also protects the division in pagination.
  const std::int64_t per_page = std::clamp<std::int64_t>(json_i64(*body, "page_size").value_or(12), 1, 100);
  const auto pack_id = json_i64(*body, "pack_id");
  const std::string q = body->contains("q") && (*body)["q"].is_string() ? lower((*body)["q"].get<std::string>()) : "";
  const std::string sort = body->contains("sort") && (*body)["sort"].is_string() ? (*body)["sort"].get<std::string>() : "";

  // Totals are counted before any filter applies, so they stay the same whichever view is asked
  // for. Three of them count packs, but wished counts upscales: the seeded packs give 2, for 5002
  // and 5021. Their owned total is 2 as well, for 201 and 202; pack 204 holds an owned upscale but
  // is archived.
  std::int64_t created = 0, owned_packs = 0, archived = 0, wished = 0;
  std::vector<PackEntry> shown;
  for (const auto& pack : state.packs.packs()) {
    const bool own = mine(state, pack);
    const bool has_owned = std::ranges::any_of(pack.upscales, owned);
    const auto wishes = std::ranges::count_if(pack.upscales, [](const auto& u) { return u.wishlisted; });
    created += own && !pack.in_archive ? 1 : 0;
    archived += own && pack.in_archive ? 1 : 0;
    owned_packs += has_owned && !pack.in_archive ? 1 : 0;
    wished += wishes;

    // From here on the filters narrow the list, and those given together must all match.
    if (pack_id && pack.id != *pack_id) continue;
    // With "archive" the list holds the user's own archived packs; without it archived packs are
    // hidden. An archived pack of another user appears in neither.
    if (flag(*body, "archive") ? !(own && pack.in_archive) : pack.in_archive) continue;
    if (flag(*body, "created_by_me") && !own) continue;
    if (flag(*body, "owned") && !has_owned) continue;
    if (flag(*body, "wishlist") && wishes == 0) continue;
    if (!q.empty() && lower(pack.title).find(q) == std::string::npos) continue;
    shown.push_back(pack);
  }
  // The packs arrive ordered by id, and an unknown sort name leaves them so. Titles compare by
  // byte, capitals before small letters; the other orders put the largest or latest first. Packs
  // with equal keys may come out in any order.
  if (sort == "title") std::ranges::sort(shown, {}, &PackEntry::title);
  if (sort == "size") std::ranges::sort(shown, std::greater{}, pack_size);
  if (sort == "files") std::ranges::sort(shown, std::greater{}, [](const PackEntry& p) { return p.upscales.size(); });
  if (sort.empty()) std::ranges::sort(shown, std::greater{}, &PackEntry::latest_file_added_at);

  const auto total = static_cast<std::int64_t>(shown.size());
  json data = json::array();
  // Page 2 with 12 a page and 30 packs covers the indexes 12 to 23. A page past the end starts
  // beyond the bound and gives an empty list.
  for (std::int64_t i = (page - 1) * per_page; i < std::min(total, page * per_page); ++i) {
    data.push_back(pack_record(state, shown[static_cast<std::size_t>(i)]));
  }
  return json_reply(200, {{"status", true},
                          {"data", data},
                          {"pagination", pagination(page, per_page, total)},
                          {"created_total", created},
                          {"owned_total", owned_packs},
                          {"archive_total", archived},
                          {"wishlist_total", wished}});
}

Reply pack_files_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = body_of(request);
  // Unreadable JSON, a missing id and an unknown pack all end in the same 404. Past that check the
  // body is known to exist, which the later uses of *body depend on.
  const auto pack_id = body ? json_i64(*body, "pack_id") : std::nullopt;
  const auto pack = pack_id ? state.packs.pack(*pack_id) : std::nullopt;
  if (!pack) return error_reply(404, "Pack not found.");
  const std::int64_t page = page_of(*body);
  const std::string q = body->contains("q") && (*body)["q"].is_string() ? lower((*body)["q"].get<std::string>()) : "";
  std::vector<UpscaleEntry> shown;
  json wished = json::array();
  for (const auto& upscale : pack->upscales) {
    // Collected before the filters and the paging, so the ids cover the whole pack and not just
    // the upscales on this page.
    if (upscale.wishlisted) wished.push_back(upscale.id);
    if (flag(*body, "my") && !owned(upscale)) continue;
    if (flag(*body, "wishlist") && !upscale.wishlisted) continue;
    if (!q.empty() && lower(upscale.title).find(q) == std::string::npos) continue;
    shown.push_back(upscale);
  }
  const auto total = static_cast<std::int64_t>(shown.size());
  json data = json::array();
  for (std::int64_t i = (page - 1) * FILES_PAGE_SIZE; i < std::min(total, page * FILES_PAGE_SIZE); ++i) {
    data.push_back(upscale_record(shown[static_cast<std::size_t>(i)]));
  }
  return json_reply(200, {{"status", true},
                          {"data", data},
                          {"pagination", pagination(page, FILES_PAGE_SIZE, total)},
                          {"in_progress_files", json::array()},
                          {"wishlist_video_ids", wished}});
}

namespace {

// Both routes share this and differ only in the flag. Setting the state the pack already has
// succeeds as well.
Reply subscription(ServiceState& state, const LoggedRequest& request, bool subscribe) {
  const auto body = body_of(request);
  const auto pack_id = body ? json_i64(*body, "pack_id") : std::nullopt;
  // The change is made inside the condition: update returns false for an unknown pack. The lambda
  // runs under the catalog's mutex, which is not recursive, so it must not call back into
  // state.packs.
  if (!pack_id || !state.packs.update(*pack_id, [&](PackEntry& p) { p.subscribed = subscribe; })) {
    return error_reply(404, "Pack not found.");
  }
  // take_email_prompt uses up the one prompt, so it stands behind the && and runs only for a
  // subscription that succeeded. Unsubscribing or naming an unknown pack leaves the prompt for
  // later.
  return json_reply(200, {{"status", true},
                          {"is_subscribed", subscribe},
                          {"show_email_preferences_overlay", subscribe && state.packs.take_email_prompt()},
                          {"email_subscribed_content_enabled", false}});
}

}  // namespace

Reply pack_subscribe_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  return subscription(state, request, true);
}

Reply pack_unsubscribe_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  return subscription(state, request, false);
}

Reply pack_archive_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = body_of(request);
  const auto pack_id = body ? json_i64(*body, "pack_id") : std::nullopt;
  const auto pack = pack_id ? state.packs.pack(*pack_id) : std::nullopt;
  // A pack of another user gets the same answer as one that does not exist.
  if (!pack || !mine(state, *pack)) return error_reply(404, "Pack not found.");
  // The request carries no target state, so it toggles: sending it twice puts the pack back where
  // it was.
  const bool archived = !pack->in_archive;
  state.packs.update(*pack_id, [&](PackEntry& p) { p.in_archive = archived; });
  return json_reply(200, {{"status", true}, {"message", archived ? "Archived" : "Unarchived"}});
}

Reply pack_wishlist_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = body_of(request);
  const auto video_id = body ? json_i64(*body, "video_id") : std::nullopt;
  // The request names only the upscale, so its pack has to be found first; an upscale in no pack
  // is answered with 404.
  const auto pack_id = video_id ? state.packs.pack_of(*video_id) : std::nullopt;
  if (!pack_id) return error_reply(404, "Video not found.");
  // POST adds and any other method removes. The flag is set rather than toggled, so a repeated
  // request leaves the total as it was.
  const bool wished = request.method == "POST";
  state.packs.update(*pack_id, [&](PackEntry& p) {
    for (auto& upscale : p.upscales) {
      if (upscale.id == *video_id) upscale.wishlisted = wished;
    }
  });
  std::int64_t total = 0;
  // Read again after the change, so that the total includes it; it counts upscales across all
  // packs, archived ones too.
  for (const auto& pack : state.packs.packs()) {
    total += std::ranges::count_if(pack.upscales, [](const auto& u) { return u.wishlisted; });
  }
  return json_reply(200, {{"status", true}, {"is_in_wishlist", wished}, {"wishlist_total", total}});
}

Reply compare_frames_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = body_of(request);
  const auto file_id = body ? json_i64(*body, "job_convert_file_id") : std::nullopt;
  if (!file_id || !state.packs.pack_of(*file_id)) return error_reply(404, "File not found.");
  // The last path segment names the step, which lets the pack paths and the job paths share this
  // handler.
  const auto step = path_segments(request.path).back();
  // The steps work on a copy that is stored at the end, so a refused choice returns early and
  // changes nothing. "status" and "view" match no branch and report the state as it is.
  CompareState compare = state.packs.compare(*file_id);
  if (step == "generate") {
    // Starts afresh: earlier frames, progress and selection go, and the next screenshots are
    // numbered from 1 again.
    compare = CompareState{.state = "queued"};
  } else if (step == "set") {
    std::vector<int> chosen;
    if (const auto frames = body->find("frames"); frames != body->end() && frames->is_array()) {
      for (const auto& f : *frames) {
        // Keeps frames that were really taken, once each, in the order of the request. With frames
        // 1 to 3 taken, [2, 2, 7, "1"] leaves just 2: the second 2 is a repeat, 7 was never taken
        // and "1" is no number.
        if (f.is_number_integer() && std::ranges::count(compare.frames, f.get<int>()) > 0 &&
            std::ranges::count(chosen, f.get<int>()) == 0) {
          chosen.push_back(f.get<int>());
        }
      }
    }
    // Judged on the filtered choice, so a request whose frames were all discarded is refused like
    // an empty one. A choice is accepted only in the state "ready".
    if (compare.state != "ready" || chosen.empty() || chosen.size() > MAX_FRAMES) {
      return error_reply(422, "Choose between one and five screenshots.");
    }
    compare.selected = std::move(chosen);
    // Stays so until the control path "/_control/packs/publish" declares the clip published.
    compare.state = "rendering";
  } else if (step == "delete") {
    // The published clip goes; the screenshots stay for a new choice.
    compare.state = compare.frames.empty() ? "none" : "ready";
    // With no selection left, the file is again where it was before "set" and can take a new
    // choice.
    compare.selected.clear();
  } else if (step == "reset") {
    compare = CompareState{};
  }
  state.packs.set_compare(*file_id, compare);
  return json_reply(200, compare_record(state, *file_id, compare));
}

Reply hub_conversations_route(ServiceState& state, const LoggedRequest&, const Fault*) {
  json data = json::array();
  for (const auto& pack : state.packs.packs()) {
    if (pack.chat_messages == 0) continue;
    // The conversation id is derived from the pack, so it is the same on every call: pack 201 has
    // conversation 9201. The signed-in user is given as the buyer throughout, and the pack's
    // creator as the seller.
    data.push_back({{"id", 9000 + pack.id},
                    {"upscale_pack_id", pack.id},
                    {"last_message_at", pack.latest_file_added_at},
                    {"messages_total", pack.chat_messages},
                    {"participants", json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}})},
                    {"buyer", {{"id", state.account().user_id}}},
                    {"seller", {{"id", pack.user_id}}}});
  }
  return json_reply(200, {{"status", true}, {"data", data}});
}

Reply balance_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"balance", 0}, {"types", json::array()}});
}

Reply notification_preferences_route(ServiceState&, const LoggedRequest& request, const Fault*) {
  const auto body = body_of(request);
  json preferences = json::array({"EmailJobs", "EmailAiEnhance", "EmailTranscode"});
  // A PUT is answered with the preferences it sent, but nothing is stored: the next POST gets the
  // default list again.
  if (request.method == "PUT" && body && body->contains("preferences")) preferences = (*body)["preferences"];
  return json_reply(200, {{"status", true}, {"data", preferences}});
}

Reply screenshot_view_route(ServiceState&, const LoggedRequest& request, const Fault*) {
  // A missing or unreadable number counts as 0, which for the frame means the cover.
  const auto file = parse_i64(query_value(request, "file")).value_or(0);
  const auto frame = parse_i64(query_value(request, "frame")).value_or(0);
  // A flat picture whose colour follows the frame, numbered, so each frame is told apart.
  const int hue = static_cast<int>((file * 37 + frame * 53) % 360);
  Reply reply;
  reply.set_header("Content-Type", "image/svg+xml");
  // The values put into the markup are integers formatted here; no text of the request is copied
  // into it. The attributes use single quotes, which need no escaping in the string literals.
  reply.body = "<svg xmlns='http://www.w3.org/2000/svg' width='320' height='180' viewBox='0 0 320 180'>"
               "<rect width='320' height='180' fill='hsl(" + std::to_string(hue) + ",55%,45%)'/>" +
               (frame == 0 ? std::string()  // frame 0 is the pack's cover: colour only
                           : "<text x='160' y='104' font-family='sans-serif' font-size='44' fill='white' "
                             "text-anchor='middle'>" + std::to_string(frame) + "</text>") +
               "</svg>";
  return reply;
}

Reply screenshot_list_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"data", json::array()}});
}

Reply pack_control_route(ServiceState& state, const LoggedRequest& request) {
  const auto token = request.header("X-Control-Token").value_or("");
  // The sizes are compared first because CRYPTO_memcmp reads token.size() bytes from both sides.
  // Its running time does not depend on where the contents differ, unlike that of an ordinary
  // comparison.
  if (token.size() != state.control_token.size() ||
      CRYPTO_memcmp(token.data(), state.control_token.data(), token.size()) != 0) {
    return error_reply(403, "The control token is missing or wrong.");
  }
  const auto body = body_of(request);
  const auto file_id = body ? json_i64(*body, "job_convert_file_id") : std::nullopt;
  if (!file_id) return error_reply(400, "The file id is missing.");
  CompareState compare = state.packs.compare(*file_id);
  if (request.path == "/_control/packs/publish") {
    // Accepted from any state. Frames and selection are kept, so a later "delete" finds the
    // screenshots and goes back to "ready".
    compare.state = "published";
    state.packs.set_compare(*file_id, compare);
    return json_reply(200, {{"status", true}});
  }
  if (request.path != "/_control/packs/screenshots") return error_reply(404, "Not found.");
  // Holds the count of the latest broadcast, not a sum over the messages; it stays 0 when the
  // request gives neither frames nor a percentage.
  std::size_t sessions = 0;
  const auto frames = body->contains("frames") ? json_i64(*body, "frames").value_or(0) : 0;
  for (std::int64_t i = 0; i < frames; ++i) {
    // Numbering goes on from the frames already taken: with two there, a request for 3 adds frames
    // 3, 4 and 5.
    const int frame = static_cast<int>(compare.frames.size()) + 1;
    compare.frames.push_back(frame);
    const json message = {{"command",
                           {{"ai_screenshots_frame",
                             {{"data", {{"job_convert_file_id", *file_id},
                                        {"frame", frame},
                                        {"url", frame_url(state, *file_id, frame)}}}}}}}};
    // Goes to every open socket rather than through send_to_job, so no subscription is needed to
    // receive it.
    sessions = state.live_updates.broadcast(message.dump());
  }
  // Handled after the frames, so the message that reports "ready" is broadcast behind the
  // screenshots sent by the same request. Without a percentage, state and progress stay as they
  // were.
  if (const auto percent = json_i64(*body, "percent")) {
    // A value such as 140 is stored as 100 and makes the state "ready", which "set" requires; 99
    // is still "generating".
    compare.progress = static_cast<int>(std::clamp<std::int64_t>(*percent, 0, 100));
    compare.state = compare.progress >= 100 ? "ready" : "generating";
    const json message = {{"command",
                           {{"ai_screenshots_progress",
                             {{"data", {{"job_convert_file_id", *file_id},
                                        {"state", compare.state},
                                        {"percent", compare.progress}}}}}}}};
    sessions = state.live_updates.broadcast(message.dump());
  }
  state.packs.set_compare(*file_id, compare);
  return json_reply(200, {{"sessions", sessions}});
}

}  // namespace demo_service
