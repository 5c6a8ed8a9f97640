// What the download code takes from its surroundings: the clock (retry waits, the retry window,
// the progress throttle), the settings of the HTTP client each attempt makes, the write of body
// bytes to the partial file and the two file steps that give a finished partial file its final
// name. The program uses the defaults with its build's extra CA file; tests swap in a manual
// clock, the stand-in's CA, a slow disk or recording file steps.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <system_error>

#include "runtime/clock.hpp"
#include "runtime/http_client.hpp"

namespace app_downloader {

struct DownloadEnvironment {
  runtime::Clock* clock = &runtime::steady_clock();
  // Every attempt creates a new client from these: redirects followed, every decoder offered,
  // no time-out.
  runtime::HttpOptions http;
  // Writes body bytes at the file position, all of them or an error; runs on the blocking pool.
  std::function<std::error_code(int fd, std::span<const std::uint8_t> bytes)> write_data;
  // Forces a file's data to disk (fdatasync).
  std::function<std::error_code(int fd)> sync_data;
  // Gives the file `from` of the folder the name `to` there, replacing nothing.
  std::function<std::error_code(int folder, const std::string& from, const std::string& to)> rename;
};

// The environment of the program: the steady clock, `extra_ca_file` trusted beside the system
// store (empty for none), plain writes, fdatasync and a rename that never replaces.
DownloadEnvironment default_download_environment(std::string extra_ca_file = {});

}  // namespace app_downloader
