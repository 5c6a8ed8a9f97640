// The program's downloads: the download host over the application (events to the front end,
// the tray's count of background work, notifications) and the one DownloaderContext, made at
// start-up and kept as managed state.
#pragma once

#include <memory>
#include <string_view>

#include "app_downloader/download_host.hpp"
#include "app_downloader/downloader_context.hpp"
#include "desktop/app_handle.hpp"

namespace kelvoran {

class AppDownloadHost final : public app_downloader::DownloadHost {
 public:
  // The host does not keep the application alive: it is itself kept by the application's
  // managed state, and once the application is gone what it is asked to do is dropped.
  explicit AppDownloadHost(const desktop::AppHandle& app) : core_(app.core()) {}

  void emit(std::string_view name, const app_downloader::Json& payload) override;
  std::unique_ptr<app_downloader::BackgroundWork> begin_background_work() override;
  void notify_unless_focused(std::string_view title, std::string_view body) override;

 private:
  std::weak_ptr<desktop::detail::AppCore> core_;
};

// Managed state made by manage_downloads.
struct AppDownloads {
  std::shared_ptr<AppDownloadHost> host;
  // Shared with every running download command, so that it outlives them.
  std::shared_ptr<app_downloader::DownloaderContext> context;
};

// The context's UPDATE_LOCK, keeping the context alive while it is held.
inline std::shared_ptr<runtime::TryRwLock> update_lock(const AppDownloads& downloads) {
  return {downloads.context, &downloads.context->UPDATE_LOCK};
}

// Start-up: the downloads' host and context; transfers trust the build's extra CA file (test
// and demo builds only).
void manage_downloads(const desktop::AppHandle& app);

}  // namespace kelvoran
