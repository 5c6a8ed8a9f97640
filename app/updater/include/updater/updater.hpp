// Our updater: asks a release feed whether a newer version exists, downloads the package as a
// stream, checks its minisign signature against the configured public key and installs it
// over the running executable.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/http_client.hpp"
#include "runtime/task.hpp"

namespace kelvoran::updater {

// What every updater of the program shares: fixed once the application is set up.
struct UpdaterSettings {
  std::string current_version;
  // Base64 of the minisign public-key file; empty refuses every package.
  std::string public_key;
  // Plain http for the feed and the package; refused unless switched on.
  bool allow_insecure_transport = false;
  // The file an installation replaces: the running executable.
  std::filesystem::path executable;
  // Test and demo builds: a CA trusted beside the system store.
  std::string extra_ca_file;
};

// Shared by an updater and the updates it finds, so that an update can be installed without
// the updater that found it.
struct UpdaterCore {
  UpdaterSettings settings;
  runtime::HttpClient client;
};

// The updater's own user-agent text.
std::string updater_user_agent();

// Builds the shared core; fails only when the HTTP client cannot be set up.
std::expected<std::shared_ptr<const UpdaterCore>, std::string> make_updater_core(UpdaterSettings settings);

// The package's length as the server announced it (nothing when it announced none), for each
// received chunk with that chunk's length.
using ChunkReport = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total)>;

class Update {
 public:
  Update(std::shared_ptr<const UpdaterCore> core, std::string version, std::string notes,
         std::optional<std::string> pub_date, std::string download_url, std::string signature);

  const std::string& version() const { return version_; }
  const std::string& current_version() const { return core_->settings.current_version; }
  const std::string& notes() const { return notes_; }
  const std::optional<std::string>& pub_date() const { return pub_date_; }
  const std::string& download_url() const { return download_url_; }

  std::chrono::milliseconds download_timeout() const { return download_timeout_; }
  void set_download_timeout(std::chrono::milliseconds timeout) { download_timeout_ = timeout; }
  // Request headers of the package download ("Accept" here replaces the default).
  std::vector<std::pair<std::string, std::string>>& headers() { return headers_; }

  // The whole package; `report` runs for every chunk as it arrives.
  runtime::Task<std::expected<std::vector<std::uint8_t>, std::string>> download(ChunkReport report) const;
  // Nothing is installed unless this succeeds.
  std::expected<void, std::string> verify(std::span<const std::uint8_t> package) const;
  // Replaces the running executable by the package.
  std::expected<void, std::string> install(std::span<const std::uint8_t> package) const;

 private:
  std::shared_ptr<const UpdaterCore> core_;
  std::string version_;
  std::string notes_;
  std::optional<std::string> pub_date_;
  std::string download_url_;
  std::string signature_;
  std::chrono::milliseconds download_timeout_{std::chrono::seconds(30)};
  std::vector<std::pair<std::string, std::string>> headers_;
};

class Updater {
 public:
  Updater(std::shared_ptr<const UpdaterCore> core, std::chrono::milliseconds timeout,
          std::vector<std::string> endpoints);

  // Asks each feed in turn until one answers; an update only for a newer version.
  runtime::Task<std::expected<std::optional<Update>, std::string>> check() const;

 private:
  runtime::Task<std::expected<std::optional<Update>, std::string>> check_one(const std::string& endpoint) const;

  std::shared_ptr<const UpdaterCore> core_;
  std::chrono::milliseconds timeout_;
  std::vector<std::string> endpoints_;
};

// "`Download request failed with status: 404 Not Found`"
std::string download_status_error(int status, std::string_view reason);

}  // namespace kelvoran::updater
