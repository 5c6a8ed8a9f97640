// The update feed and its package.
#include <fstream>
#include <stdexcept>

#include "base64url.hpp"
#include "routes.hpp"

namespace demo_service {

// Answers 204 with no body while no update is published. The update is a copy taken under the
// state's lock, so version, URL and signature belong to one release even if another is set
// meanwhile.
Reply update_feed_route(ServiceState& state, const LoggedRequest&, const Fault*) {
  const auto update = state.update();
  if (!update) {
    Reply none;
    none.status = 204;
    return none;
  }
  const auto& r = update->release;
  nlohmann::json feed{{"version", r.version}};
  // Absent notes and an empty date are left out of the JSON instead of being sent as null or "".
  if (r.notes) feed["notes"] = *r.notes;
  if (!r.pub_date.empty()) feed["pub_date"] = r.pub_date;
  feed["platforms"][r.platform] = {
      {"url", state.origin + "/api/app/package/" + update->package_name},
      {"signature", update->signature_base64}};
  return json_reply(200, feed);
}

Reply update_package_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto update = state.update();
  const auto parts = path_segments(request.path);
  // The feed's URL path, "/api/app/package/<name>", has four segments, so the name is parts[3].
  // The size test must come before that access.
  if (!update || parts.size() != 4 || parts[3] != update->package_name) {
    return error_reply(404, "No such package.");
  }
  Reply reply;
  reply.set_header("Content-Type", "application/octet-stream");
  reply.body = SharedSlice{update->package, 0, update->package->size()};
  return reply;
}

}  // namespace demo_service

namespace demo_service {
namespace {

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // istreambuf_iterator passes on raw bytes without skipping whitespace; an empty file gives an
  // empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

PublishedUpdate load_update(const UpdateRelease& release) {
  if (release.version.empty()) throw std::runtime_error("the update has no version");
  PublishedUpdate out;
  out.release = release;
  out.package_name = release.package_file.filename().string();
  // A path ending in a slash has an empty filename and is refused before anything is read.
  if (out.package_name.empty()) throw std::runtime_error("the update has no package file");
  // Read once here, so later changes to the files on disk do not affect what is served.
  out.package = std::make_shared<const std::vector<std::uint8_t>>(read_all(release.package_file));
  out.signature_base64 = base64_encode(read_all(release.signature_file));
  return out;
}

}  // namespace demo_service
