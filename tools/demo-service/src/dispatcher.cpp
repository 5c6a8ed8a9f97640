/*
 * Turns a logged request into a reply plus a delay. Control paths are answered first and leave
 * neither a log entry nor a used fault. Other requests are logged and take at most one fault,
 * which may replace the answer with a scripted status or redirect; otherwise the ROUTES table
 * picks the handler. Faults that act on the body or its delivery are applied last, on top of
 * whichever answer was chosen.
 */
#include "dispatcher.hpp"

#include <array>

#include "content_encoding.hpp"
#include "cover_picture.hpp"
#include "demo_service/file_content.hpp"
#include "path_match.hpp"
#include "routes.hpp"

namespace demo_service {
namespace {

struct RouteEntry {
  const char* method;
  const char* pattern;
  bool bearer;
  Route route;
};

// First match wins.
constexpr std::array ROUTES{
    RouteEntry{"POST", "/api/jobs/hop/available", true, hop_available_route},
    RouteEntry{"POST", "/api/jobs/hop/start", true, hop_start_route},
    RouteEntry{"POST", "/api/jobs/hop/chunk", true, hop_chunk_route},
    RouteEntry{"GET", "/storage/hop/*", false, hop_object_route},
    RouteEntry{"GET", "/storage/hop-mirror/*", false, hop_object_route},
    RouteEntry{"POST", "/api/jobs/links", true, links_route},
    RouteEntry{"POST", "/account/jobs/files/download", true, single_file_link_route},
    RouteEntry{"GET", "/api/jobs/s3-download/*", false, direct_file_route},
    RouteEntry{"HEAD", "/api/jobs/s3-download/*", false, direct_file_route},
    RouteEntry{"GET", "/storage/files/*", false, direct_file_route},
    RouteEntry{"HEAD", "/storage/files/*", false, direct_file_route},
    RouteEntry{"GET", "/api/jobs/redirect/*", false, redirect_route},
    RouteEntry{"POST", "/api/account/sing_by_pin", false, sign_in_route},
    RouteEntry{"POST", "/account/usage", true, usage_route},
    RouteEntry{"POST", "/account/badges", true, badges_route},
    RouteEntry{"POST", "/config", false, config_route},
    RouteEntry{"POST", "/account/jobs", true, jobs_list_route},
    RouteEntry{"POST", "/account/jobs/show", true, job_show_route},
    RouteEntry{"POST", "/account/jobs/categories", true, job_categories_route},
    RouteEntry{"POST", "/account/jobs/movie_categories", true, movie_categories_route},
    RouteEntry{"POST", "/account/jobs/movie_studios", true, movie_studios_route},
    RouteEntry{"POST", "/account/jobs/archive", true, job_archive_route},
    RouteEntry{"DELETE", "/account/jobs/archive", true, job_archive_route},
    RouteEntry{"POST", "/account/jobs/restore", true, job_restore_route},
    RouteEntry{"POST", "/account/jobs/restore/batch", true, job_restore_batch_route},
    RouteEntry{"POST", "/account/jobs/restart", true, job_restart_route},
    RouteEntry{"POST", "/api/plex/orders", true, plex_orders_route},
    RouteEntry{"POST", "/account/plex/info", true, empty_list_route},
    RouteEntry{"POST", "/hub/connections", true, empty_list_route},
    RouteEntry{"POST", "/hub/jobs", true, empty_list_route},
    RouteEntry{"POST", "/account/jobs/files", true, job_files_route},
    RouteEntry{"POST", "/account/jobs/files/delete", true, job_file_delete_route},
    RouteEntry{"POST", "/account/jobs/files/rename", true, job_file_rename_route},
    RouteEntry{"POST", "/account/jobs/files/select", true, job_file_select_route},
    RouteEntry{"POST", "/account/jobs/files/select/all", true, job_files_select_all_route},
    RouteEntry{"POST", "/account/jobs/unzip", true, job_unzip_route},
    RouteEntry{"POST", "/account/jobs/unzip/all", true, job_unzip_all_route},
    RouteEntry{"POST", "/account/jobs/pdf/all", true, job_pdf_all_route},
    RouteEntry{"POST", "/account/feature_widgets", true, empty_list_route},
    RouteEntry{"POST", "/account/ai/pack/latest", true, pack_list_route},
    RouteEntry{"POST", "/account/ai/pack/files", true, pack_files_route},
    RouteEntry{"POST", "/account/ai/pack/subscribe", true, pack_subscribe_route},
    RouteEntry{"POST", "/account/ai/pack/unsubscribe", true, pack_unsubscribe_route},
    RouteEntry{"POST", "/account/ai/pack/archive", true, pack_archive_route},
    RouteEntry{"POST", "/account/ai/pack/file/wishlist", true, pack_wishlist_route},
    RouteEntry{"DELETE", "/account/ai/pack/file/wishlist", true, pack_wishlist_route},
    RouteEntry{"POST", "/account/ai/pack/compare_frames/*", true, compare_frames_route},
    RouteEntry{"POST", "/account/jobs/ai/compare_frames/*", true, compare_frames_route},
    RouteEntry{"GET", "/hub/conversations", true, hub_conversations_route},
    RouteEntry{"POST", "/account/balance", true, balance_route},
    RouteEntry{"POST", "/account/preferences/notifications", true, notification_preferences_route},
    RouteEntry{"PUT", "/account/preferences/notifications", true, notification_preferences_route},
    RouteEntry{"GET", "/api/covers/*", false, cover_route},
    RouteEntry{"GET", "/api/screenshot/view", false, screenshot_view_route},
    RouteEntry{"POST", "/api/screenshot/load", true, screenshot_list_route},
    RouteEntry{"POST", "/api/screenshot/comparsion", true, screenshot_list_route},
    RouteEntry{"GET", "/api/app/latest.json", false, update_feed_route},
    RouteEntry{"GET", "/api/app/package/*", false, update_package_route},
};

// Copies a body of whichever kind into one string, for steps that need the real bytes. A generated
// slice is produced in full here, so a large file takes its whole length in memory. A further kind
// of body would need its own branch, since the final std::get throws on anything but
// GeneratedSlice.
std::string materialize(const ReplyBody& body) {
  if (const auto* text = std::get_if<std::string>(&body)) return *text;
  if (const auto* shared = std::get_if<SharedSlice>(&body)) {
    const auto* p = shared->bytes->data() + shared->offset;
    return std::string(reinterpret_cast<const char*>(p), shared->length);
  }
  const auto& gen = std::get<GeneratedSlice>(body);
  std::string out(gen.length, '\0');
  generate_file_bytes(gen.file_id, gen.offset,
                      std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  return out;
}

Reply route(ServiceState& state, const LoggedRequest& request, const Fault* fault) {
  // Remembers that some row had this path, which tells a wrong method (405) from an unknown path
  // (404).
  bool path_known = false;
  for (const auto& entry : ROUTES) {
    if (!path_matches(entry.pattern, request.path)) continue;
    path_known = true;
    // A wrong method moves on to later rows instead of failing at once: DELETE on
    // /account/jobs/archive passes the POST row and matches the next one. As the token is checked
    // after this, a wrong method gets 405 even without a token.
    if (request.method != entry.method) continue;
    if (entry.bearer && !state.authorized(request)) {
      return error_reply(401, "Unauthenticated.");
    }
    return entry.route(state, request, fault);
  }
  return path_known ? error_reply(405, "Method not allowed.") : error_reply(404, "Not found.");
}

}  // namespace

Dispatched dispatch(ServiceState& state, const LoggedRequest& request) {
  // This test has to come before the next one, whose shorter prefix would also catch the pack
  // paths.
  if (request.path.starts_with("/_control/packs/")) return {pack_control_route(state, request)};
  if (request.path.starts_with("/_control/")) return {control_route(state, request)};
  state.log.add(request);
  // Taking a fault uses it up, so this must happen once per request. The use counts even if the
  // route then answers 401 or 404.
  const auto fault = state.faults.take(request.path, request.header("Range").has_value());
  // f points into the local fault and is valid only until dispatch returns; null means that no
  // fault applies.
  const Fault* f = fault ? &*fault : nullptr;

  Dispatched out;
  // A scripted status wins over a scripted redirect. Both skip route, so no token is checked and
  // an unknown path gets the scripted answer too. An empty body is replaced by a small JSON
  // failure message.
  if (f != nullptr && f->status) {
    out.reply.status = *f->status;
    out.reply.set_header("Content-Type", f->content_type);
    out.reply.body = f->body.empty() ? nlohmann::json{{"status", false},
                                                      {"message", "Scripted failure."}}
                                           .dump()
                                     : f->body;
  } else if (f != nullptr && !f->redirect_to.empty()) {
    out.reply = error_reply(302, "Found.");
    out.reply.set_header("Location", f->redirect_to);
  } else {
    // The fault is passed on because some handlers act on it themselves, such as hop_chunk_route
    // with grant_url or hop_object_route with tamper_tag.
    out.reply = route(state, request, f);
  }
  if (f == nullptr) return out;

  // The delay is only recorded here; waiting is left to the caller.
  out.delay = f->delay;
  // Compresses whatever answer was chosen, whether or not the client accepts gzip. The status and
  // the other headers stay as they were.
  if (f->force_gzip) {
    out.reply.body = gzip_compress(materialize(out.reply.body));
    out.reply.set_header("Content-Encoding", "gzip");
  }
  // Extra bytes are added to the handler's own and chunked stays on if the handler set it, whereas
  // the cut and stall points are overwritten by the fault's values.
  out.reply.extra_bytes += f->extra_bytes;
  out.reply.chunked = out.reply.chunked || f->no_content_length;
  out.reply.cut_after = f->cut_after;
  out.reply.stall_after = f->stall_after;
  // Without a pace in the fault, the file's own pace from the handler stays.
  if (f->bytes_per_second) out.reply.bytes_per_second = f->bytes_per_second;
  return out;
}

}  // namespace demo_service
