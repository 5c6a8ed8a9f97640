// Test control over HTTPS for the binary: faults, catalog, tokens, account, update and the
// request log, as JSON under "/_control/". Every request must carry the server's control
// token in "X-Control-Token"; the server only accepts loopback peers in the first place.
//
//   POST /_control/faults          a fault object, or a list of them (fields as in Fault;
//                                  "delay_ms", and "times": "always")
//   POST /_control/faults/clear
//   POST /_control/files           a file object or a list (fields as in FileEntry; enums as
//                                  lower-case text)            -> {"files": [stored entries]}
//   POST /_control/items           an item object {"id","title","extra"} or a list
//   POST /_control/catalog/clear   GET /_control/catalog       -> {"items", "files"}
//   POST /_control/catalog/generate {"count"}: that many more items of the generated
//                                  dashboard catalogue, after those it holds -> {"first_id"}
//   POST /_control/listing         {"page_size"}: items per page of "/account/jobs"
//   POST /_control/sha256          {"job_id","file_id"}        -> {"sha256", "size"}: what a
//                                  download of that file must land
//   POST /_control/prepare         {"job_id","file_id"}: encrypt a HOP file's objects now
//   POST /_control/hop_available   {"available": bool}
//   POST /_control/tokens          {"token"} accepted from now on
//   POST /_control/token           -> {"jwt"}: a sign-in token, as the PIN would give
//   POST /_control/account         any fields of Account
//   POST /_control/update          {"version","notes","pub_date","package_file","signature_file",
//                                   "platform"}             POST /_control/update/clear
//   GET  /_control/requests        -> [{"method","target","path","headers","body"}], oldest
//                                  first; a ranged request shows its "Range" header
//   POST /_control/requests/clear
//   POST /_control/ws/send         {"message": text or JSON} to every open "/ws" socket
//                                  -> {"sessions": how many}
//   POST /_control/ws/job          {"data": item record with "id"}: stored as the item's fields
//                                  and pushed as a "job" message to the sockets that
//                                  subscribed to it                -> {"sessions": how many}
//   POST /_control/ws/plex_upload  {"data": progress} as a "plex_upload" message to every
//                                  socket                          -> {"sessions": how many}
//   POST /_control/ws/silent       {"silent": bool}: stop (or resume) answering "ping"
//   POST /_control/ws/drop         cut every open socket           -> {"sessions": how many}
//   GET  /_control/ws              -> {"sessions": [{"jobs": [ids], "commands": [names]}]}
#include <algorithm>

#include <openssl/crypto.h>

#include "demo_service/file_content.hpp"
#include "jobs_listing.hpp"
#include "routes.hpp"

namespace demo_service {
namespace {

using nlohmann::json;

template <class T>
void read(const json& j, const char* name, T& out) {
  if (const auto it = j.find(name); it != j.end() && !it->is_null()) out = it->get<T>();
}

template <class T>
void read(const json& j, const char* name, std::optional<T>& out) {
  if (const auto it = j.find(name); it != j.end() && !it->is_null()) out = it->get<T>();
}

Fault fault_from_json(const json& j) {
  Fault f;
  read(j, "match", f.match);
  if (const auto it = j.find("times"); it != j.end()) {
    f.times = it->is_string() && *it == "always" ? Fault::ALWAYS : it->get<unsigned>();
  }
  read(j, "ranged", f.ranged);
  if (const auto it = j.find("delay_ms"); it != j.end()) {
    f.delay = std::chrono::milliseconds(it->get<std::int64_t>());
  }
  read(j, "status", f.status);
  read(j, "body", f.body);
  read(j, "content_type", f.content_type);
  read(j, "redirect_to", f.redirect_to);
  read(j, "cut_after", f.cut_after);
  read(j, "stall_after", f.stall_after);
  read(j, "bytes_per_second", f.bytes_per_second);
  read(j, "content_range", f.content_range);
  read(j, "partial_without_range", f.partial_without_range);
  read(j, "full_to_range", f.full_to_range);
  read(j, "extra_bytes", f.extra_bytes);
  read(j, "no_content_length", f.no_content_length);
  read(j, "force_gzip", f.force_gzip);
  read(j, "tamper_tag", f.tamper_tag);
  read(j, "encrypt_for_size", f.encrypt_for_size);
  read(j, "grant_other_path", f.grant_other_path);
  read(j, "grant_url", f.grant_url);
  read(j, "grant_key", f.grant_key);
  if (f.match.empty()) throw std::invalid_argument("a fault needs \"match\"");
  return f;
}

template <class E>
E enum_from(const json& j, const char* name, E fallback,
            std::initializer_list<std::pair<const char*, E>> names) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return fallback;
  for (const auto& [text, value] : names) {
    if (*it == text) return value;
  }
  throw std::invalid_argument(std::string("unknown ") + name);
}

FileEntry file_from_json(const json& j) {
  FileEntry f;
  f.job_id = j.at("job_id").get<std::int64_t>();
  f.file_id = j.at("file_id").get<std::int64_t>();
  read(j, "name", f.name);
  read(j, "path", f.path);
  read(j, "size", f.size);
  read(j, "hop", f.hop);
  read(j, "hop_version", f.hop_version);
  read(j, "hop_key", f.hop_key);
  f.disposition = enum_from(j, "disposition", Disposition::Attachment,
                            {{"attachment", Disposition::Attachment},
                             {"absent", Disposition::Absent},
                             {"custom", Disposition::Custom}});
  read(j, "disposition_value", f.disposition_value);
  f.encoding = enum_from(j, "encoding", Encoding::Identity,
                         {{"identity", Encoding::Identity},
                          {"gzip", Encoding::Gzip},
                          {"zstd", Encoding::Zstd}});
  f.link = enum_from(j, "link", LinkStyle::Relative,
                     {{"relative", LinkStyle::Relative}, {"absolute", LinkStyle::Absolute}});
  read(j, "redirects", f.redirects);
  read(j, "bytes_per_second", f.bytes_per_second);
  return f;
}

json file_to_json(const ServiceState& state, const FileEntry& f) {
  return {{"job_id", f.job_id},   {"file_id", f.file_id},         {"name", f.name},
          {"path", f.path},       {"size", f.size},               {"hop", f.hop},
          {"hop_version", f.hop_version}, {"hop_key", f.hop_key}, {"redirects", f.redirects},
          {"url", direct_link(state, f)},
          {"bytes_per_second", f.bytes_per_second ? json(*f.bytes_per_second) : json()}};
}

Item item_from_json(const json& j) {
  Item item;
  item.id = j.at("id").get<std::int64_t>();
  read(j, "title", item.title);
  if (const auto it = j.find("extra"); it != j.end() && it->is_object()) item.extra = *it;
  return item;
}

json request_to_json(const LoggedRequest& r) {
  json headers = json::array();
  for (const auto& [name, value] : r.headers) headers.push_back({name, value});
  return {{"method", r.method}, {"target", r.target}, {"path", r.path},
          {"headers", headers}, {"body", r.body}};
}

// Runs `each` over one object or every object of a list.
template <class F>
void for_each_object(const json& body, F each) {
  if (body.is_array()) {
    for (const auto& element : body) each(element);
  } else {
    each(body);
  }
}

Reply ok(json extra = json::object()) {
  extra["status"] = true;
  return json_reply(200, extra);
}

Reply handle(ServiceState& state, const LoggedRequest& request, const json& body) {
  const std::string& p = request.path;
  const bool post = request.method == "POST";
  if (post && p == "/_control/faults") {
    for_each_object(body, [&](const json& j) { state.faults.add(fault_from_json(j)); });
    return ok();
  }
  if (post && p == "/_control/faults/clear") {
    state.faults.clear();
    return ok();
  }
  if (post && p == "/_control/files") {
    json stored = json::array();
    for_each_object(body, [&](const json& j) {
      const FileEntry entry = file_from_json(j);
      state.catalog.add_file(entry);
      stored.push_back(file_to_json(state, *state.catalog.file(entry.job_id, entry.file_id)));
    });
    return ok({{"files", stored}});
  }
  if (post && p == "/_control/items") {
    for_each_object(body, [&](const json& j) { state.catalog.add_item(item_from_json(j)); });
    return ok();
  }
  if (post && p == "/_control/catalog/clear") {
    state.catalog.clear();
    return ok();
  }
  if (post && p == "/_control/catalog/generate") {
    const auto count = body.at("count").get<std::int64_t>();
    if (count < 1) return error_reply(400, "count must be at least 1.");
    std::int64_t next = DASHBOARD_ITEMS;
    for (const auto& item : state.catalog.items()) next = std::max(next, item.id - DASHBOARD_FIRST_ITEM + 1);
    auto generated = generate_dashboard_items(next, count);
    for (auto& item : generated.items) state.catalog.add_item(std::move(item));
    for (auto& file : generated.files) state.catalog.add_file(std::move(file));
    return ok({{"first_id", DASHBOARD_FIRST_ITEM + next}});
  }
  if (post && p == "/_control/listing") {
    const auto size = body.at("page_size").get<std::int64_t>();
    if (size < 1) return error_reply(400, "page_size must be at least 1.");
    state.listing_page_size = size;
    return ok();
  }
  if (!post && p == "/_control/catalog") {
    json items = json::array();
    json files = json::array();
    for (const auto& item : state.catalog.items()) {
      items.push_back({{"id", item.id}, {"title", item.title}, {"extra", item.extra}});
      for (const auto& f : state.catalog.files_of(item.id)) files.push_back(file_to_json(state, f));
    }
    return ok({{"items", items}, {"files", files}});
  }
  if (post && p == "/_control/sha256") {
    const auto job_id = body.at("job_id").get<std::int64_t>();
    const auto file_id = body.at("file_id").get<std::int64_t>();
    const auto entry = state.catalog.file(job_id, file_id);
    if (!entry) return error_reply(404, "No such file.");
    return ok({{"sha256", file_sha256(entry->file_id, entry->size)}, {"size", entry->size}});
  }
  if (post && p == "/_control/prepare") {
    state.prepare_hop_file(body.at("job_id").get<std::int64_t>(), body.at("file_id").get<std::int64_t>());
    return ok();
  }
  if (post && p == "/_control/ws/send") {
    const json& message = body.at("message");
    const auto count =
        state.live_updates.broadcast(message.is_string() ? message.get<std::string>() : message.dump());
    return ok({{"sessions", count}});
  }
  if (post && p == "/_control/ws/job") {
    const json& data = body.at("data");
    const auto id = data.at("id").get<std::int64_t>();
    // Later list answers show what the message said.
    if (auto item = state.catalog.item(id)) {
      if (const auto title = data.find("title"); title != data.end() && title->is_string()) {
        item->title = title->get<std::string>();
      }
      if (!item->extra.is_object()) item->extra = json::object();
      for (const auto& [key, value] : data.items()) {
        if (key != "id" && key != "title") item->extra[key] = value;
      }
      state.catalog.add_item(std::move(*item));
    }
    const json message = {{"command", {{"job", {{"data", data}}}}}};
    return ok({{"sessions", state.live_updates.send_to_job(id, message.dump())}});
  }
  if (post && p == "/_control/ws/plex_upload") {
    const json message = {{"command", {{"plex_upload", {{"data", body.at("data")}}}}}};
    return ok({{"sessions", state.live_updates.broadcast(message.dump())}});
  }
  if (post && p == "/_control/ws/silent") {
    state.live_updates.set_silent(body.at("silent").get<bool>());
    return ok();
  }
  if (post && p == "/_control/ws/drop") return ok({{"sessions", state.live_updates.drop_all()}});
  if (!post && p == "/_control/ws") {
    json sessions = json::array();
    for (const auto& view : state.live_updates.sessions()) {
      sessions.push_back({{"jobs", view.jobs}, {"commands", view.commands}});
    }
    return ok({{"sessions", sessions}});
  }
  if (post && p == "/_control/hop_available") {
    state.hop_available = body.at("available").get<bool>();
    return ok();
  }
  if (post && p == "/_control/tokens") {
    state.accept_token(body.at("token").get<std::string>());
    return ok();
  }
  if (post && p == "/_control/token") return ok({{"jwt", state.issue_token()}});
  if (post && p == "/_control/account") {
    Account a = state.account();
    read(body, "pin", a.pin);
    read(body, "user_id", a.user_id);
    read(body, "name", a.name);
    read(body, "email", a.email);
    read(body, "roles", a.roles);
    if (const auto it = body.find("usage"); it != body.end() && it->is_object()) a.usage = *it;
    state.set_account(std::move(a));
    return ok();
  }
  if (post && p == "/_control/update") {
    UpdateRelease r;
    read(body, "version", r.version);
    read(body, "notes", r.notes);
    read(body, "pub_date", r.pub_date);
    r.package_file = body.at("package_file").get<std::string>();
    r.signature_file = body.at("signature_file").get<std::string>();
    read(body, "platform", r.platform);
    state.set_update(load_update(r));
    return ok();
  }
  if (post && p == "/_control/update/clear") {
    state.set_update(std::nullopt);
    return ok();
  }
  if (!post && p == "/_control/requests") {
    json all = json::array();
    for (const auto& r : state.log.all()) all.push_back(request_to_json(r));
    return json_reply(200, all);
  }
  if (post && p == "/_control/requests/clear") {
    state.log.clear();
    return ok();
  }
  return error_reply(404, "No such control path.");
}

}  // namespace

Reply control_route(ServiceState& state, const LoggedRequest& request) {
  const auto token = request.header("X-Control-Token").value_or("");
  if (token.size() != state.control_token.size() ||
      CRYPTO_memcmp(token.data(), state.control_token.data(), token.size()) != 0) {
    return error_reply(403, "The control token is missing or wrong.");
  }
  json body = json::object();
  if (!request.body.empty()) {
    body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return error_reply(400, "The body is not valid JSON.");
  }
  try {
    return handle(state, request, body);
  } catch (const std::exception& e) {
    return error_reply(400, e.what());
  }
}

}  // namespace demo_service
