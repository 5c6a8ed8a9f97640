// Direct storage: the item links answer, the dashboard's single-file link, the files with
// Range, Content-Disposition and optional encodings, and redirect chains in front of them.
#include "content_encoding.hpp"
#include "ranged_reply.hpp"
#include "routes.hpp"

namespace demo_service {
namespace {

// Encodes byte by byte, so a space (0x20) becomes %20 and a slash in a name becomes %2F, which
// keeps the name a single path segment. The cast to unsigned char matters: a negative char would
// be invalid for isalnum and would index outside DIGITS.
std::string percent_encode(std::string_view text) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += DIGITS[u >> 4];
      out += DIGITS[u & 15];
    }
  }
  return out;
}

std::string ids(const FileEntry& entry) {
  return std::to_string(entry.job_id) + "/" + std::to_string(entry.file_id);
}

// Ids that do not parse and ids the catalog does not know both come back as nullopt, so callers
// answer 404 for either.
std::optional<FileEntry> file_at(const ServiceState& state, std::string_view job,
                                 std::string_view file) {
  const auto job_id = parse_i64(job);
  const auto file_id = parse_i64(file);
  if (!job_id || !file_id) return std::nullopt;
  return state.catalog.file(*job_id, *file_id);
}

}  // namespace

// The name is there for the reader of the URL; direct_file_route finds the file by the two ids and
// ignores what follows them.
std::string storage_url(const ServiceState& state, const FileEntry& entry) {
  return state.origin + "/storage/files/" + ids(entry) + "/" + percent_encode(entry.name);
}

// Redirects take precedence over the link style, which then only decides whether the origin is put
// in front. Without redirects, an Absolute entry links straight to storage, as in origin +
// /storage/files/103/1031/lecture-1.mp4, and other entries get a relative s3-download path.
std::string direct_link(const ServiceState& state, const FileEntry& entry) {
  const std::string base = entry.link == LinkStyle::Absolute ? state.origin : "";
  if (entry.redirects > 0) {
    return base + "/api/jobs/redirect/" + std::to_string(entry.redirects) + "/" + ids(entry);
  }
  if (entry.link == LinkStyle::Absolute) return storage_url(state, entry);
  return "/api/jobs/s3-download/" + ids(entry);
}

Reply links_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto id = json_i64(*body, "id");
  if (!id) return error_reply(400, "The item id is missing.");
  if (!state.catalog.item(*id)) return error_reply(404, "Item not found.");
  std::vector<std::pair<FileEntry, std::string>> files;
  for (auto& entry : state.catalog.files_of(*id)) {
    // The link has to be built before the next line moves the entry away.
    std::string url = direct_link(state, entry);
    files.emplace_back(std::move(entry), std::move(url));
  }
  return json_reply(200, links_answer(files));
}

// The key has the form job:file, such as 101:1011. The answer is the storage URL itself, whatever
// redirects or link style the entry has.
Reply single_file_link_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto key = body->find("key");
  if (key == body->end() || !key->is_string()) return error_reply(400, "The file key is missing.");
  const std::string text = key->get<std::string>();
  const auto colon = text.find(':');
  const auto entry = colon == std::string::npos
                         ? std::nullopt
                         : file_at(state, std::string_view(text).substr(0, colon),
                                   std::string_view(text).substr(colon + 1));
  if (!entry) return error_reply(404, "File not found.");
  return json_reply(200, {{"status", true}, {"data", storage_url(state, *entry)}});
}

Reply direct_file_route(ServiceState& state, const LoggedRequest& request, const Fault* fault) {
  // /api/jobs/s3-download/J/F or /storage/files/J/F/NAME
  const auto parts = path_segments(request.path);
  std::optional<FileEntry> entry;
  // The s3-download form must have exactly five segments, while the storage form needs four or
  // more, so its trailing name is optional.
  if (parts.size() == 5 && parts[0] == "api") entry = file_at(state, parts[3], parts[4]);
  if (parts.size() >= 4 && parts[0] == "storage") entry = file_at(state, parts[2], parts[3]);
  if (!entry) return error_reply(404, "File not found.");

  Reply reply;
  const auto accept = request.header("Accept-Encoding").value_or("");
  const char* coding = entry->encoding == Encoding::Gzip   ? "gzip"
                       : entry->encoding == Encoding::Zstd ? "zstd"
                                                           : nullptr;
  // An encoded body is sent whole, without going through ranged_reply. A client that does not
  // accept the coding falls to the other branch and gets the plain bytes.
  if (coding != nullptr && accepts_encoding(accept, coding)) {
    auto body = state.encoded_body(entry->file_id, entry->size, coding);
    // The length is read before body is moved into the slice.
    const auto length = body->size();
    reply.body = SharedSlice{std::move(body), 0, length};
    reply.set_header("Content-Encoding", coding);
    reply.set_header("Vary", "Accept-Encoding");
  } else {
    const auto file_id = entry->file_id;
    // This assignment replaces the whole reply, which is why the pace and the common headers are
    // set only after both branches. The callback describes a slice by file id and offset, so no
    // file content is produced here.
    reply = ranged_reply(
        request, entry->size,
        [file_id](std::uint64_t offset, std::uint64_t length) -> ReplyBody {
          return GeneratedSlice{file_id, offset, length};
        },
        fault);
  }
  reply.bytes_per_second = entry->bytes_per_second;
  reply.set_header("Content-Type", "application/octet-stream");
  if (entry->disposition == Disposition::Attachment) {
    reply.set_header("Content-Disposition", "attachment; filename=\"" + entry->name + "\"");
  } else if (entry->disposition == Disposition::Custom) {
    reply.set_header("Content-Disposition", entry->disposition_value);
  }
  return reply;
}

// N is the number of redirects still to come, this one included: 2 leads to
// /api/jobs/redirect/1/J/F, and 1 leads to the storage URL. Zero also goes straight to storage, so
// the chain ends.
Reply redirect_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  // /api/jobs/redirect/N/J/F
  const auto parts = path_segments(request.path);
  const auto hops = parts.size() == 6 ? parse_u64(parts[3]) : std::nullopt;
  const auto entry = parts.size() == 6 ? file_at(state, parts[4], parts[5]) : std::nullopt;
  if (!hops || !entry) return error_reply(404, "File not found.");
  Reply reply = error_reply(302, "Found.");
  reply.set_header("Location", *hops > 1 ? "/api/jobs/redirect/" + std::to_string(*hops - 1) +
                                               "/" + ids(*entry)
                                         : storage_url(state, *entry));
  return reply;
}

}  // namespace demo_service
