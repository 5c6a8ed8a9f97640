/*
 * Converts download ids, items, progress and status records to JSON, and reads ids and items back
 * from it. Readers return std::expected and stop at the first problem: item errors say what was
 * found and what was expected, while id errors share one mismatch text. Integers pass through
 * range-checked helpers, so an out-of-range number is refused and never wrapped. The id type also
 * supplies the text key used in event names and a hash for unordered containers.
 */
#include "app_downloader/download_records.hpp"

#include <array>
#include <limits>

namespace app_downloader {
namespace {

using json = Json;

// The order matters twice: it gives each field's position in the array form, and its index selects
// the case in read_item_field. A new field needs a change in both places and in the element count
// written into the length error.
constexpr std::array<std::string_view, 6> ITEM_FIELDS = {"download_id", "job_file_id", "path",
                                                         "filename",    "filesize",    "url"};

// How an unexpected value is named in a reader's error.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + json(value.get<double>()).dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// The JSON library counts unsigned numbers as integers too, so the two kinds are told apart
// explicitly. An unsigned 9223372036854775807 still fits; one more gives nullopt.
std::optional<std::int64_t> as_i64(const json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
  }
  return std::nullopt;
}

std::expected<std::int64_t, std::string> read_i64(const json& value) {
  if (auto v = as_i64(value)) return *v;
  // An unsigned number gets here only when it is too large, so the error speaks of a bad value.
  // Everything else that fails, 1.5 included, is a bad type.
  if (value.is_number_unsigned()) return std::unexpected("invalid value: " + describe(value) + ", expected i64");
  return std::unexpected(invalid_type(value, "i64"));
}

std::expected<std::uint64_t, std::string> read_u64(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Only signed integers are left at this point. 5 stored as signed is accepted, and -1 is
  // reported as an invalid value.
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
    return std::unexpected("invalid value: " + describe(value) + ", expected u64");
  }
  return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::string, std::string> read_text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(invalid_type(value, "a string"));
}

std::expected<void, std::string> read_item_field(TauriDownloadItem& item, std::size_t field,
                                                 const json& value) {
  // Assigns the target only when the read succeeded, so a failed field keeps its earlier value and
  // the error text moves up unchanged.
  auto store = [](auto& target, auto result) -> std::expected<void, std::string> {
    if (!result) return std::unexpected(result.error());
    target = std::move(*result);
    return {};
  };
  switch (field) {
    case 0: return store(item.download_id, read_i64(value));
    case 1: return store(item.job_file_id, read_i64(value));
    case 2: return store(item.path, read_text(value));
    case 3: return store(item.filename, read_text(value));
    case 4: return store(item.filesize, read_u64(value));
    default: return store(item.url, read_text(value));
  }
}

}  // namespace

// A whole job uses its bare number, so job 12 gives 12. With a file id the sign picks the prefix:
// file 3 gives file-12-3 and file -3 gives render-12-3, which keeps the two apart although the
// digits match.
std::string TauriDownloadId::download_key() const {
  if (!file_id_) return std::to_string(job_id_);
  const std::int64_t file = *file_id_;
  if (file >= 0) return "file-" + std::to_string(job_id_) + "-" + std::to_string(file);
  // Two's-complement negation read as unsigned: the smallest id has a magnitude too.
  const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(file);
  return "render-" + std::to_string(job_id_) + "-" + std::to_string(magnitude);
}

// A job id is written as a plain number and a file id as an object, and read_download_id accepts
// both shapes. The dereference relies on is_job() being false whenever a file id is present.
Json to_json(const TauriDownloadId& id) {
  if (id.is_job()) return Json(id.job_id());
  Json out = Json::object();
  out["job_id"] = id.job_id();
  out["file_id"] = *id.file_id();
  return out;
}

Json to_json(const DownloadFileProgress& p) {
  Json out = Json::object();
  out["download_id"] = to_json(p.download_id);
  out["job_file_id"] = p.job_file_id;
  out["filesize"] = p.filesize;
  out["percentage"] = p.percentage;
  out["transferred"] = p.transferred;
  out["transfer_rate"] = p.transfer_rate;
  return out;
}

Json to_json(const DownloadJobProgress& p) {
  Json out = Json::object();
  out["download_id"] = to_json(p.download_id);
  out["total_files_count"] = p.total_files_count;
  out["downloaded_files_count"] = p.downloaded_files_count;
  out["percentage"] = p.percentage;
  out["total_files_size"] = p.total_files_size;
  return out;
}

Json to_json(const DownloadState& state) {
  // States without data become a bare string. States with data become an object with a single key
  // naming the state, such as Failed with its message as the value.
  struct Writer {
    Json operator()(const DownloadStateWaiting&) const { return "Waiting"; }
    Json operator()(const DownloadStateStarted&) const { return "Started"; }
    Json operator()(const DownloadStateRetry& r) const {
      Json body = Json::object();
      body["attempt"] = r.attempt;
      body["limit"] = r.limit;
      body["delay_secs"] = r.delay_secs;
      body["reason"] = r.reason;
      Json out = Json::object();
      out["Retry"] = std::move(body);
      return out;
    }
    Json operator()(const DownloadStateFailed& f) const {
      Json out = Json::object();
      out["Failed"] = f.message;
      return out;
    }
  };
  return std::visit(Writer{}, state);
}

Json to_json(const HopStatus& s) {
  Json out = Json::object();
  out["download_id"] = to_json(s.download_id);
  out["job_file_id"] = s.job_file_id;
  out["state"] = to_json(s.state);
  return out;
}

Json to_json(const DownloadFileStatus& s) {
  Json out = Json::object();
  out["exists"] = s.exists;
  out["size"] = s.size;
  return out;
}

Json to_json(const TauriDownloadItem& item) {
  Json out = Json::object();
  out["download_id"] = item.download_id;
  out["job_file_id"] = item.job_file_id;
  out["path"] = item.path;
  out["filename"] = item.filename;
  out["filesize"] = item.filesize;
  out["url"] = item.url;
  return out;
}

// Accepts an integer for a job, or an object or a two-element array for a file. A fraction such as
// 7.0 is not an integer to the JSON library and counts as a mismatch.
std::expected<TauriDownloadId, std::string> read_download_id(const Json& value) {
  const auto mismatch = [] { return std::unexpected(std::string(DOWNLOAD_ID_MISMATCH)); };
  if (value.is_number_integer()) {
    if (auto job = as_i64(value)) return TauriDownloadId::job(*job);
    return mismatch();
  }
  if (value.is_object()) {
    // Each key exactly once; a repeat is a mismatch, not a choice between the two values.
    const json* job = nullptr;
    const json* file = nullptr;
    for (auto it = value.begin(); it != value.end(); ++it) {
      // Points at the pointer for the matching key, so one null test below detects a repeat for
      // either key. Other keys are skipped and cause no mismatch.
      const json** slot = it.key() == "job_id" ? &job : it.key() == "file_id" ? &file : nullptr;
      if (slot == nullptr) continue;
      if (*slot != nullptr) return mismatch();
      *slot = &it.value();
    }
    if (job == nullptr || file == nullptr) return mismatch();
    const auto job_id = as_i64(*job);
    const auto file_id = as_i64(*file);
    if (!job_id || !file_id) return mismatch();
    return TauriDownloadId::file(*job_id, *file_id);
  }
  // The array form is positional: [12, -3] is job 12 with file -3. A wrong length or element falls
  // through to the mismatch at the end.
  if (value.is_array() && value.size() == 2) {
    const auto job_id = as_i64(value[0]);
    const auto file_id = as_i64(value[1]);
    if (job_id && file_id) return TauriDownloadId::file(*job_id, *file_id);
  }
  return mismatch();
}

// Reads either an array in ITEM_FIELDS order or an object keyed by those names. The item is
// returned only once all its fields have been read.
std::expected<TauriDownloadItem, std::string> read_download_item(const Json& value) {
  TauriDownloadItem item;
  if (value.is_array()) {
    for (std::size_t field = 0; field < ITEM_FIELDS.size(); ++field) {
      // Length is checked as each position is reached, so with [1, "x"] the wrong type of the
      // second element is reported, not the short length.
      if (field >= value.size()) {
        return std::unexpected("invalid length " + std::to_string(value.size()) +
                               ", expected struct TauriDownloadItem with 6 elements");
      }
      if (auto r = read_item_field(item, field, value[field]); !r) return std::unexpected(r.error());
    }
    // Surplus elements are refused only after the six fields have been read, so a bad field is
    // reported ahead of the excess length.
    if (value.size() > ITEM_FIELDS.size()) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected fewer elements in array");
    }
    return item;
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct TauriDownloadItem"));

  // Members are judged in document order, as a streaming reader meets them: the first bad
  // member named is the first the page wrote, and a repeat fails where it appears.
  std::array<bool, ITEM_FIELDS.size()> seen{};
  for (auto it = value.begin(); it != value.end(); ++it) {
    // A key that matches no field name runs through this loop without effect, so unknown members
    // are ignored.
    for (std::size_t field = 0; field < ITEM_FIELDS.size(); ++field) {
      if (it.key() != ITEM_FIELDS[field]) continue;
      if (seen[field]) return std::unexpected("duplicate field `" + std::string(ITEM_FIELDS[field]) + "`");
      if (auto r = read_item_field(item, field, it.value()); !r) return std::unexpected(r.error());
      seen[field] = true;
    }
  }
  // Runs after all members have been read, so a bad or repeated member is reported before a
  // missing one. If several are missing, the first in ITEM_FIELDS order is named.
  for (std::size_t field = 0; field < ITEM_FIELDS.size(); ++field) {
    if (!seen[field]) return std::unexpected("missing field `" + std::string(ITEM_FIELDS[field]) + "`");
  }
  return item;
}

// One bad element fails the whole list, and its error is passed on without its position. An empty
// array gives an empty list.
std::expected<std::vector<TauriDownloadItem>, std::string> read_download_items(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<TauriDownloadItem> items;
  items.reserve(value.size());
  for (const auto& element : value) {
    auto item = read_download_item(element);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace app_downloader

// Built only from the job id, the kind of id and the file id, so ids that agree on these hash
// alike.
std::size_t std::hash<app_downloader::TauriDownloadId>::operator()(
    const app_downloader::TauriDownloadId& id) const noexcept {
  std::size_t h = std::hash<std::int64_t>{}(id.job_id());
  // A different constant for each kind gives a job and a file under the same job id different
  // mixing.
  const std::size_t variant = id.is_job() ? 0x9e3779b97f4a7c15ull : 0xc2b2ae3d27d4eb4full;
  h ^= variant + (h << 6) + (h >> 2);
  // The shifts of the running hash make the file id's contribution depend on what was mixed in
  // before it, so swapping job and file numbers generally changes the result.
  if (auto file = id.file_id()) h ^= std::hash<std::int64_t>{}(*file) + 0x9e3779b9 + (h << 6) + (h >> 2);
  return h;
}
