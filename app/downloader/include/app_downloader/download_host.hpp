// What the download engine needs of the program around it: sending events to the front end,
// counting running background work (the tray's status line) and telling the user how a
// download ended. The shell implements it over the application; tests use a recording fake.
#pragma once

#include <memory>
#include <string_view>

#include "app_downloader/download_records.hpp"

namespace app_downloader {

// One piece of running background work, counted while it lives.
class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
};

class DownloadHost {
 public:
  virtual ~DownloadHost() = default;

  // Sends a named event to the front end; a failure to send is dropped.
  virtual void emit(std::string_view name, const Json& payload) = 0;
  // Held by each download command while it runs.
  virtual std::unique_ptr<BackgroundWork> begin_background_work() = 0;
  // A desktop notification, shown only while the main window does not have the focus.
  virtual void notify_unless_focused(std::string_view title, std::string_view body) = 0;
};

}  // namespace app_downloader
