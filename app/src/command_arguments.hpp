// Readers of the download records as command arguments, so that the command table can read
// `downloadId`, `item` and `items` like any other argument (the errors are the records' own).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <desktop/args.hpp>

#include "app_downloader/download_records.hpp"

template <>
struct desktop::ArgReader<app_downloader::TauriDownloadId> {
  static std::expected<app_downloader::TauriDownloadId, std::string> read(const desktop::Json& value) {
    return app_downloader::read_download_id(value);
  }
};

template <>
struct desktop::ArgReader<app_downloader::TauriDownloadItem> {
  static std::expected<app_downloader::TauriDownloadItem, std::string> read(const desktop::Json& value) {
    return app_downloader::read_download_item(value);
  }
};

template <>
struct desktop::ArgReader<std::vector<app_downloader::TauriDownloadItem>> {
  static std::expected<std::vector<app_downloader::TauriDownloadItem>, std::string> read(
      const desktop::Json& value) {
    return app_downloader::read_download_items(value);
  }
};
