// Application updates: checking the service's update feed, installing the found update with
// progress reported through a channel, and restarting into the installed version.
//
// UPDATE_LOCK, the downloads' own (their DownloaderContext holds it), keeps an installation and
// downloads apart without anyone waiting: downloads take it for reading, install_update and
// restart_update for writing, and a try that fails fails the command at once. Both take it as
// `update_lock`, shared so that the hold a restart keeps never outlives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app_handle.hpp"
#include "desktop/channel.hpp"
#include "runtime/task.hpp"
#include "runtime/try_rw_lock.hpp"
#include "updater/updater.hpp"

namespace kelvoran {

inline constexpr std::chrono::seconds UPDATE_CHECK_TIMEOUT{30};
inline constexpr std::chrono::seconds UPDATE_DOWNLOAD_TIMEOUT{3600};
inline constexpr std::string_view UPDATE_FEED_PATH = "/api/app/latest.json";

// The feed's address under the API base URL, with one slash between the two.
std::string update_feed_url(std::string_view api_base_url);

struct AppUpdateMetadata {
  std::string version;
  std::string current_version;
  std::string notes;
};
desktop::Json to_json(const AppUpdateMetadata& metadata);

struct AppUpdateDownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Finished;
  std::uint64_t filesize = 0;
  double percentage = 0.0;
  std::uint64_t transferred = 0;

  static AppUpdateDownloadEvent started(std::uint64_t filesize) { return {Kind::Started, filesize, 0.0, 0}; }
  static AppUpdateDownloadEvent progress(double percentage, std::uint64_t transferred) {
    return {Kind::Progress, 0, percentage, transferred};
  }
  static AppUpdateDownloadEvent finished() { return {}; }
};
desktop::Json to_json(const AppUpdateDownloadEvent& event);

class AppUpdateError {
 public:
  enum class Kind { NoPendingUpdate, Busy, RestartUnavailable, Updater };

  static AppUpdateError no_pending_update() { return AppUpdateError(Kind::NoPendingUpdate, {}); }
  static AppUpdateError busy() { return AppUpdateError(Kind::Busy, {}); }
  static AppUpdateError restart_unavailable() { return AppUpdateError(Kind::RestartUnavailable, {}); }
  static AppUpdateError updater(std::string text) { return AppUpdateError(Kind::Updater, std::move(text)); }

  Kind kind() const { return kind_; }
  std::string text() const;

 private:
  AppUpdateError(Kind kind, std::string updater_text) : kind_(kind), updater_text_(std::move(updater_text)) {}
  Kind kind_;
  std::string updater_text_;
};

// The share of a package received, 0 to 100; 0 when the total is not known.
double update_percentage(std::uint64_t transferred, std::uint64_t total);

// Managed state: whether an update has been installed (never cleared), and the update that
// the last check found. The lock is held only for short steps, never across a network wait.
class PendingUpdate {
 public:
  struct State {
    bool installed = false;
    std::optional<updater::Update> update;
  };

  PendingUpdate() : shared_(std::make_shared<Shared>()) {}

  template <class F>
  auto with_state(F&& f) const {
    std::lock_guard lock(shared_->mutex);
    return std::forward<F>(f)(shared_->state);
  }

 private:
  struct Shared {
    std::mutex mutex;
    State state;
  };
  std::shared_ptr<Shared> shared_;
};

// Managed state: the updater's settings, shared by every check and the updates it finds.
struct AppUpdater {
  std::shared_ptr<const updater::UpdaterCore> core;
};

// The updater's settings as this program is configured: the running version, the public key
// of the configuration (the "updater" plugin settings), the running executable, and for test
// builds the extra CA.
std::expected<updater::UpdaterSettings, std::string> app_updater_settings(const desktop::AppHandle& app);

// Stores AppUpdater unless one is stored already.
std::expected<void, std::string> register_updater(const desktop::AppHandle& app);

runtime::Task<std::expected<std::optional<AppUpdateMetadata>, AppUpdateError>> fetch_update(
    desktop::AppHandle handle, PendingUpdate pending_update);

runtime::Task<std::expected<void, AppUpdateError>> install_update(std::shared_ptr<runtime::TryRwLock> update_lock,
                                                                  PendingUpdate pending_update,
                                                                  desktop::Channel on_event);

// Answers only when it does not restart the program.
runtime::Task<std::expected<void, AppUpdateError>> restart_update(std::shared_ptr<runtime::TryRwLock> update_lock,
                                                                  desktop::AppHandle app,
                                                                  PendingUpdate pending_update);

}  // namespace kelvoran
