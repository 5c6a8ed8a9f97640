// A plain libcurl client for this folder's tests: one request, whole answer in memory.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace demo_service::testing {

struct Answer {
  long status = 0;
  std::map<std::string, std::string> headers{};  // names in lower case
  std::string body{};
  std::string error{};  // curl's error text when the transfer failed
  bool ok() const { return error.empty(); }
};

struct Request {
  std::string method = "GET";
  std::string url{};
  std::vector<std::string> headers{};  // "Name: value"
  std::string body{};
  std::string accept_encoding{};       // non-empty: offered and decoded by curl
  bool follow_redirects = false;
  long timeout_ms = 30000;
};

Answer fetch(const std::filesystem::path& ca_file, const Request& request);

}  // namespace demo_service::testing
