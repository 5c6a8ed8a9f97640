/*
 * Checks the feed for an update, installs it and restarts the program. fetch_update leaves what it
 * found in PendingUpdate, install_update takes it from there and sets the installed flag, and
 * restart_update refuses to run until that flag is set. The last two also need a write hold on
 * update_lock and answer Busy without waiting when they cannot get it. register_updater has to
 * come before fetch_update, which otherwise answers that the updater is not set up.
 */
#include "app_updates.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <stdexcept>

#include <kelvoran/build_settings.hpp>

#include "app_data.hpp"
#include "program_path.hpp"

namespace kelvoran {

namespace {

// Managed states go in no fixed order, so the hold keeps its lock.
struct RestartHold {
  // Members are destroyed in reverse order, so the hold declared after this one goes first, while
  // the lock still exists.
  std::shared_ptr<runtime::TryRwLock> lock;
  std::shared_ptr<runtime::WriteHold> hold;
};

}  // namespace

desktop::Json to_json(const AppUpdateMetadata& metadata) {
  desktop::Json json = desktop::Json::object();
  json["version"] = metadata.version;
  json["currentVersion"] = metadata.current_version;
  json["notes"] = metadata.notes;
  return json;
}

// Only the fields of the given kind are written: a start of 200 bytes becomes event "Started" with
// data.filesize 200, and "Finished" has no data key at all.
desktop::Json to_json(const AppUpdateDownloadEvent& event) {
  desktop::Json json = desktop::Json::object();
  switch (event.kind) {
    case AppUpdateDownloadEvent::Kind::Started:
      json["event"] = "Started";
      json["data"] = desktop::Json::object();
      json["data"]["filesize"] = event.filesize;
      break;
    case AppUpdateDownloadEvent::Kind::Progress:
      json["event"] = "Progress";
      json["data"] = desktop::Json::object();
      json["data"]["percentage"] = event.percentage;
      json["data"]["transferred"] = event.transferred;
      break;
    case AppUpdateDownloadEvent::Kind::Finished:
      json["event"] = "Finished";
      break;
  }
  return json;
}

std::string AppUpdateError::text() const {
  switch (kind_) {
    case Kind::NoPendingUpdate:
      return "there is no pending update";
    case Kind::Busy:
      return "downloads or an update are in progress";
    case Kind::RestartUnavailable:
      return "restart is available only after a successful installation";
    case Kind::Updater:
      return updater_text_;
  }
  return updater_text_;
}

// Multiplies as double, so a large byte count cannot overflow. 50 of 200 gives 25.0; 300 of 200
// would give 150 and is capped at 100.0.
double update_percentage(std::uint64_t transferred, std::uint64_t total) {
  if (total == 0) return 0.0;
  return std::min(static_cast<double>(transferred) * 100.0 / static_cast<double>(total), 100.0);
}

std::expected<updater::UpdaterSettings, std::string> app_updater_settings(const desktop::AppHandle& app) {
  updater::UpdaterSettings settings;
  const auto& context = app.context();
  settings.current_version = context.package.version;
  // A missing section, a missing key or a value of another JSON type is passed over, and the
  // setting keeps its default.
  if (const auto plugin = context.config.plugins.find("updater"); plugin != context.config.plugins.end()) {
    const auto& values = plugin->second;
    if (values.contains("pubkey") && values["pubkey"].is_string()) {
      settings.public_key = values["pubkey"].get<std::string>();
    }
    if (values.contains("dangerousInsecureTransportProtocol") &&
        values["dangerousInsecureTransportProtocol"].is_boolean()) {
      settings.allow_insecure_transport = values["dangerousInsecureTransportProtocol"].get<bool>();
    }
  }
  settings.executable = program_path();
  if constexpr (build::TEST_BUILD) settings.extra_ca_file = std::string(build::EXTRA_CA_FILE);
  return settings;
}

std::expected<void, std::string> register_updater(const desktop::AppHandle& app) {
  // A second call returns success here without building another core.
  if (app.try_state<AppUpdater>() != nullptr) return {};
  auto settings = app_updater_settings(app);
  if (!settings) return std::unexpected(settings.error());
  auto core = updater::make_updater_core(std::move(*settings));
  if (!core) return std::unexpected(core.error());
  app.manage(AppUpdater{std::move(*core)});
  return {};
}

// Strips all trailing slashes first, so "base//" gives "base/api/app/latest.json". An empty base
// gives the bare path, which has no scheme and makes fetch_update throw.
std::string update_feed_url(std::string_view api_base_url) {
  while (api_base_url.ends_with('/')) api_base_url.remove_suffix(1);
  return std::string(api_base_url) + std::string(UPDATE_FEED_PATH);
}

runtime::Task<std::expected<std::optional<AppUpdateMetadata>, AppUpdateError>> fetch_update(
    desktop::AppHandle handle, PendingUpdate pending_update) {
  const std::string feed = update_feed_url(handle.state<AppData>().api_base_url);
  // An address that does not parse is treated as a programming error and thrown, unlike a failed
  // check, which comes back as an AppUpdateError.
  if (!boost::urls::parse_uri(feed)) throw std::logic_error("the update feed address does not parse: " + feed);

  const auto* app_updater = handle.try_state<AppUpdater>();
  if (app_updater == nullptr) co_return std::unexpected(AppUpdateError::updater("the updater is not set up"));
  const updater::Updater checker(app_updater->core, UPDATE_CHECK_TIMEOUT, {feed});
  auto found = co_await checker.check();
  if (!found) co_return std::unexpected(AppUpdateError::updater(std::move(found.error())));

  std::optional<AppUpdateMetadata> metadata;
  if (*found) {
    (*found)->set_download_timeout(UPDATE_DOWNLOAD_TIMEOUT);
    // Read before the move below, which leaves the found update in a moved-from state.
    metadata = AppUpdateMetadata{(*found)->version(), (*found)->current_version(), (*found)->notes()};
  }
  // An empty result is stored too, so an update from an earlier check does not outlive a check
  // that finds none. After an installation nothing is stored, though the metadata is still
  // returned.
  pending_update.with_state([&](PendingUpdate::State& state) {
    if (!state.installed) state.update = std::move(*found);
  });
  co_return metadata;
}

runtime::Task<std::expected<void, AppUpdateError>> install_update(std::shared_ptr<runtime::TryRwLock> update_lock,
                                                                  PendingUpdate pending_update,
                                                                  desktop::Channel on_event) {
  // Lives in the coroutine frame, so it covers the download, the verification and the
  // installation, up to whichever co_return ends the task.
  auto hold = update_lock->try_write();
  if (!hold) co_return std::unexpected(AppUpdateError::busy());

  // The state lock is held only for this swap, not for the download. Swapping leaves state.update
  // empty, where a moved-from optional would still count as holding a value. A later failure does
  // not put the update back: installing again needs another fetch_update.
  auto update = pending_update.with_state([](PendingUpdate::State& state) {
    std::optional<updater::Update> taken;
    if (!state.installed) taken.swap(state.update);
    return taken;
  });
  if (!update) co_return std::unexpected(AppUpdateError::no_pending_update());

  bool started = false;
  std::uint64_t transferred = 0;
  // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
  updater::ChunkReport report = [&](std::size_t length, std::optional<std::uint64_t> announced) {
    // With no announced size the total is 0: Started carries filesize 0 and the percentage stays
    // 0.0 while transferred keeps growing.
    const std::uint64_t total = announced.value_or(0);
    if (!started) {
      started = true;
      (void)on_event.send(to_json(AppUpdateDownloadEvent::started(total)));
    }
    transferred += length;
    (void)on_event.send(to_json(AppUpdateDownloadEvent::progress(update_percentage(transferred, total), transferred)));
  };
  auto package = co_await update->download(std::move(report));
  if (!package) co_return std::unexpected(AppUpdateError::updater(std::move(package.error())));
  // Has to come before install, so that a package failing verification is never handed to it.
  if (auto verified = update->verify(*package); !verified) {
    co_return std::unexpected(AppUpdateError::updater(std::move(verified.error())));
  }
  if (auto installed = update->install(*package); !installed) {
    co_return std::unexpected(AppUpdateError::updater(std::move(installed.error())));
  }

  // fetch_update does not take update_lock, so a check may have stored an update during the
  // download; it is dropped here. Setting installed under the same lock keeps later checks from
  // storing another.
  pending_update.with_state([](PendingUpdate::State& state) {
    state.update.reset();
    state.installed = true;
  });
  (void)on_event.send(to_json(AppUpdateDownloadEvent::finished()));
  co_return std::expected<void, AppUpdateError>{};
}

runtime::Task<std::expected<void, AppUpdateError>> restart_update(std::shared_ptr<runtime::TryRwLock> update_lock,
                                                                  desktop::AppHandle app,
                                                                  PendingUpdate pending_update) {
  auto hold = update_lock->try_write();
  if (!hold) co_return std::unexpected(AppUpdateError::busy());
  // Read with the write hold taken, so an installation under the same lock is either finished or
  // not begun.
  const bool installed = pending_update.with_state([](const PendingUpdate::State& state) { return state.installed; });
  if (!installed) co_return std::unexpected(AppUpdateError::restart_unavailable());

  // The hold stays with the application until the process is replaced, so that no download
  // starts on the way out.
  auto kept = std::make_shared<runtime::WriteHold>(std::move(*hold));
  // The managed state and `kept` share one WriteHold. Letting `kept` go out of scope would
  // therefore not free the lock after a failed restart; the explicit release does.
  app.manage(RestartHold{update_lock, kept});
  if (auto restarted = app.restart(); !restarted) {
    // The program runs on; downloads may start again.
    kept->release();
    co_return std::unexpected(AppUpdateError::updater(std::move(restarted.error())));
  }
  co_return std::expected<void, AppUpdateError>{};
}

}  // namespace kelvoran
