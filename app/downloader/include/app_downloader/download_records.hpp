// The records that download commands and events carry between the native side and the front
// end, and their JSON forms: compact, keys in field order, doubles in shortest round-trip form
// (100 is written 100.0), non-finite doubles as null.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace app_downloader {

using Json = nlohmann::ordered_json;

// One download: everything started under one front-end key. Either a whole job (`Job`) or one
// file of a job (`File`; a negative file id is a render).
class TauriDownloadId {
 public:
  static TauriDownloadId job(std::int64_t job_id) { return TauriDownloadId(job_id, std::nullopt); }
  static TauriDownloadId file(std::int64_t job_id, std::int64_t file_id) {
    return TauriDownloadId(job_id, file_id);
  }

  bool is_job() const { return !file_id_.has_value(); }
  bool is_file() const { return file_id_.has_value(); }
  std::int64_t job_id() const { return job_id_; }
  // Present for `File` only.
  std::optional<std::int64_t> file_id() const { return file_id_; }

  // The text form: "7", "-7", "file-5-12", "render-5-3".
  std::string download_key() const;

  friend bool operator==(const TauriDownloadId&, const TauriDownloadId&) = default;

 private:
  TauriDownloadId(std::int64_t job_id, std::optional<std::int64_t> file_id)
      : job_id_(job_id), file_id_(file_id) {}
  std::int64_t job_id_;
  std::optional<std::int64_t> file_id_;
};

inline constexpr std::string_view DOWNLOAD_ID_MISMATCH =
    "data did not match any variant of untagged enum TauriDownloadId";

// One file to download.
struct TauriDownloadItem {
  std::int64_t download_id = 0;
  std::int64_t job_file_id = 0;
  std::string path;
  std::string filename;
  std::uint64_t filesize = 0;
  std::string url;

  friend bool operator==(const TauriDownloadItem&, const TauriDownloadItem&) = default;
};

struct DownloadFileProgress {
  TauriDownloadId download_id = TauriDownloadId::job(0);
  std::int64_t job_file_id = 0;
  std::uint64_t filesize = 0;
  double percentage = 0.0;
  std::uint64_t transferred = 0;
  double transfer_rate = 0.0;
};

struct DownloadJobProgress {
  TauriDownloadId download_id = TauriDownloadId::job(0);
  std::uint64_t total_files_count = 0;
  std::uint64_t downloaded_files_count = 0;
  double percentage = 0.0;
  std::uint64_t total_files_size = 0;
};

struct DownloadStateWaiting {
  friend bool operator==(const DownloadStateWaiting&, const DownloadStateWaiting&) = default;
};
struct DownloadStateStarted {
  friend bool operator==(const DownloadStateStarted&, const DownloadStateStarted&) = default;
};
struct DownloadStateRetry {
  std::uint64_t attempt = 0;
  std::uint64_t limit = 0;
  std::uint64_t delay_secs = 0;
  std::string reason;
  friend bool operator==(const DownloadStateRetry&, const DownloadStateRetry&) = default;
};
struct DownloadStateFailed {
  std::string message;
  friend bool operator==(const DownloadStateFailed&, const DownloadStateFailed&) = default;
};
using DownloadState =
    std::variant<DownloadStateWaiting, DownloadStateStarted, DownloadStateRetry, DownloadStateFailed>;

struct HopStatus {
  TauriDownloadId download_id = TauriDownloadId::job(0);
  std::int64_t job_file_id = 0;
  DownloadState state;
};

struct DownloadFileStatus {
  bool exists = false;
  std::uint64_t size = 0;
};

// Writers.
Json to_json(const TauriDownloadId& id);
Json to_json(const DownloadFileProgress& progress);
Json to_json(const DownloadJobProgress& progress);
Json to_json(const DownloadState& state);
Json to_json(const HopStatus& status);
Json to_json(const DownloadFileStatus& status);
Json to_json(const TauriDownloadItem& item);

// Readers. Objects are read member by member in document order; a repeated key is refused
// when the value keeps repeats as separate members (as the desktop framework's argument parse
// does, desktop/page_call.hpp). Errors are the texts the front end sees.
std::expected<TauriDownloadId, std::string> read_download_id(const Json& value);
std::expected<TauriDownloadItem, std::string> read_download_item(const Json& value);
std::expected<std::vector<TauriDownloadItem>, std::string> read_download_items(const Json& value);

}  // namespace app_downloader

template <>
struct std::hash<app_downloader::TauriDownloadId> {
  std::size_t operator()(const app_downloader::TauriDownloadId& id) const noexcept;
};
