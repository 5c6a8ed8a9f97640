/*
 * Forwards the downloader's events, background work and notifications to the application. The host
 * holds the application only weakly, so each call first takes a strong reference for its own
 * duration, and does nothing visible if that fails.
 */
#include "app_download_host.hpp"

#include <string>
#include <utility>

#include <kelvoran/build_settings.hpp>

#include "background.hpp"

namespace kelvoran {
namespace {

// Ties the application's guard to the lifetime of the downloader's handle: destroying the handle
// destroys the guard.
struct AppBackgroundWork final : app_downloader::BackgroundWork {
  explicit AppBackgroundWork(BackgroundWorkGuard work) : guard(std::move(work)) {}
  BackgroundWorkGuard guard;
};

}  // namespace

void AppDownloadHost::emit(std::string_view name, const app_downloader::Json& payload) {
  if (auto core = core_.lock()) (void)desktop::AppHandle(std::move(core)).emit(name, payload);
}

std::unique_ptr<app_downloader::BackgroundWork> AppDownloadHost::begin_background_work() {
  auto core = core_.lock();
  // Callers get a plain handle here rather than null, so they can hold and drop it in the same
  // way.
  if (!core) return std::make_unique<app_downloader::BackgroundWork>();
  return std::make_unique<AppBackgroundWork>(kelvoran::begin_background_work(desktop::AppHandle(std::move(core))));
}

void AppDownloadHost::notify_unless_focused(std::string_view title, std::string_view body) {
  if (auto core = core_.lock()) kelvoran::notify_unless_focused(desktop::AppHandle(std::move(core)), title, body);
}

void manage_downloads(const desktop::AppHandle& app) {
  // Only test and demo builds carry a CA of their own; the shipped build trusts the system's.
  std::string extra_ca_file = build::TEST_BUILD ? std::string(build::EXTRA_CA_FILE) : std::string();
  auto host = std::make_shared<AppDownloadHost>(app);
  // The context gets the host by reference, so both are stored together in AppDownloads.
  auto context = std::make_shared<app_downloader::DownloaderContext>(
      *host, app_downloader::default_download_environment(std::move(extra_ca_file)));
  app.manage(AppDownloads{std::move(host), std::move(context)});
}

}  // namespace kelvoran
