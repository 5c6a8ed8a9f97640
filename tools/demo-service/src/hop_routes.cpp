// HOP on the service side: who may use it, the "hop:" links, the chunk grants and the chunk
// objects in storage.
#include <kelvoran_hop/protocol.hpp>

#include "base64url.hpp"
#include "ranged_reply.hpp"
#include "routes.hpp"

namespace demo_service {
namespace {

// The size is checked before the copy, because std::copy takes its length from the decoded bytes
// and not from the key.
std::optional<FileKey> key_bytes(const std::string& text) {
  const auto bytes = base64url_decode(text);
  if (!bytes || bytes->size() != kelvoran_hop::HOP_KEY_SIZE) return std::nullopt;
  FileKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace

Reply hop_available_route(ServiceState& state, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"available", state.hop_available.load()}});
}

// Lists an item's HOP files with links that carry only a version. The client sends that version
// back to hop_chunk_route, which grants chunks one at a time.
Reply hop_start_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto id = json_i64(*body, "id");
  if (!id) return error_reply(400, "The item id is missing.");
  if (!state.hop_available) return error_reply(403, "HOP is not available for this account.");
  if (!state.catalog.item(*id)) return error_reply(404, "Item not found.");
  std::optional<std::int64_t> file_id;
  // A missing or null file_id means the whole item. One that is present but unusable is refused,
  // so that it does not turn into a request for every file.
  if (body->contains("file_id") && !(*body)["file_id"].is_null()) {
    file_id = json_i64(*body, "file_id");
    if (!file_id) return error_reply(400, "The file id is not valid.");
  }
  std::vector<std::pair<FileEntry, std::string>> files;
  for (auto& entry : state.catalog.files_of(*id)) {
    if (!entry.hop || (file_id && entry.file_id != *file_id)) continue;
    std::string url = "hop:" + entry.hop_version;
    files.emplace_back(std::move(entry), std::move(url));
  }
  // Only a request for a particular file can end in 404 here; an item without HOP files gets an
  // answer with an empty list.
  if (file_id && files.empty()) return error_reply(404, "File not found.");
  return json_reply(200, links_answer(files));
}

Reply hop_chunk_route(ServiceState& state, const LoggedRequest& request, const Fault* fault) {
  const auto body = json_body(request);
  if (!body) return error_reply(400, "The request is not valid JSON.");
  const auto job_id = json_i64(*body, "job_id");
  const auto file_id = json_i64(*body, "file_id");
  const auto version = body->find("version");
  const auto index = body->find("index");
  // The index must be a non-negative JSON integer: -1, 1.0 and "1" are refused.
  if (!job_id || !file_id || version == body->end() || !version->is_string() ||
      index == body->end() || !index->is_number_unsigned()) {
    return error_reply(400, "The chunk request is not complete.");
  }
  if (!state.hop_available) return error_reply(403, "HOP is not available for this account.");
  const auto entry = state.catalog.file(*job_id, *file_id);
  // Comparing versions refuses a client that still holds a link to another version of the file.
  if (!entry || !entry->hop || entry->hop_version != version->get<std::string>()) {
    return error_reply(404, "This file version is not available.");
  }
  const auto i = index->get<std::uint64_t>();
  // A length of 0 marks an index past the end of the file.
  if (chunk_length(entry->size, i) == 0) return error_reply(400, "No such chunk.");

  // Counted only after the checks have passed, so refused requests use no number. The number gives
  // repeated grants for one chunk different URLs, such as /storage/hop/101/1011/0?g=1 and then
  // g=2; hop_object_route does not read it.
  const std::uint64_t grant = ++state.grants_issued;
  std::string url = state.origin +
                    (fault != nullptr && fault->grant_other_path ? "/storage/hop-mirror/"
                                                                 : "/storage/hop/") +
                    std::to_string(*job_id) + "/" + std::to_string(*file_id) + "/" +
                    std::to_string(i) + "?g=" + std::to_string(grant);
  std::string key = entry->hop_key;
  // Scripted values come last and replace the real ones, including a mirror path chosen above.
  if (fault != nullptr && !fault->grant_url.empty()) url = fault->grant_url;
  if (fault != nullptr && !fault->grant_key.empty()) key = fault->grant_key;
  return json_reply(200, {{"url", url}, {"key", key}});
}

Reply hop_object_route(ServiceState& state, const LoggedRequest& request, const Fault* fault) {
  const auto parts = path_segments(request.path);  // storage, hop|hop-mirror, J, F, I
  if (parts.size() != 5) return error_reply(404, "No such object.");
  const auto job_id = parse_i64(parts[2]);
  const auto file_id = parse_i64(parts[3]);
  const auto parsed_index = parse_u64(parts[4]);
  if (!job_id || !file_id || !parsed_index) return error_reply(404, "No such object.");
  const std::uint64_t index = *parsed_index;
  const auto entry = state.catalog.file(*job_id, *file_id);
  if (!entry || !entry->hop || chunk_length(entry->size, index) == 0) {
    return error_reply(404, "No such object.");
  }
  const auto key = key_bytes(entry->hop_key);
  // This is a 500 and not a 4xx because the key comes from the catalog entry, not from the
  // request.
  if (!key) return error_reply(500, "The file key of this file is not valid.");

  ChunkObject object;
  // An object made for a different file size is built afresh and not requested from chunk_objects,
  // which is only asked for objects of the real size.
  if (fault != nullptr && fault->encrypt_for_size) {
    object = std::make_shared<const std::vector<std::uint8_t>>(
        make_chunk_object(*key, entry->file_id, entry->size, index, *fault->encrypt_for_size));
  } else {
    object = state.chunk_objects.get(*key, entry->file_id, entry->size, index);
  }
  if (fault != nullptr && fault->tamper_tag) {
    // The object is shared and read-only, so the change is made on a copy and other replies keep
    // the intact bytes.
    auto copy = *object;
    // Flips one bit in the first of the last CHUNK_OVERHEAD bytes; the length stays the same, so
    // only the content gives the change away.
    copy[copy.size() - kelvoran_hop::CHUNK_OVERHEAD] ^= 0x01;
    object = std::make_shared<const std::vector<std::uint8_t>>(std::move(copy));
  }
  // Offsets and lengths count bytes of the chunk object, not of the plain file. The slice holds
  // its own reference to the object, so the bytes remain after this function returns.
  Reply reply = ranged_reply(
      request, object->size(),
      [&](std::uint64_t offset, std::uint64_t length) -> ReplyBody {
        return SharedSlice{object, offset, length};
      },
      fault);
  // The pace applies to each chunk reply on its own, and dispatch may still replace it with a
  // fault's.
  reply.bytes_per_second = entry->bytes_per_second;
  reply.set_header("Content-Type", "application/octet-stream");
  return reply;
}

}  // namespace demo_service
