// Which TLS servers the HTTP client talks to: those whose chain ends at a certificate of the
// system's store or of the extra CA file, and no other. The service stand-in makes a CA of
// its own for each instance, which the system's store does not know.
#include <string>

#include <curl/curl.h>
#include <demo_service/server.hpp>
#include <gtest/gtest.h>

#include "runtime/http_client.hpp"
#include "runtime/runtime.hpp"

namespace runtime {
namespace {

std::expected<int, HttpError> status_from(const std::string& url, const std::string& extra_ca_file) {
  HttpOptions options;
  options.extra_ca_file = extra_ca_file;
  auto client = HttpClient::create(options);
  if (!client) return std::unexpected(client.error());
  return block_on([](const HttpClient& c, std::string u) -> Task<std::expected<int, HttpError>> {
    HttpRequest request{.url = u};
    auto response = co_await c.send(std::move(request));
    if (!response) co_return std::unexpected(response.error());
    co_return response->status();
  }(*client, url));
}

TEST(HttpClientTrust, OnlyServersWithATrustedChainAnswer) {
  demo_service::Server server;
  demo_service::Server other;  // a CA that did not sign the server's certificate
  const std::string url = server.origin() + "/config";
  struct Case {
    const char* what;
    std::string extra_ca_file;
    bool answers;
    int error_code;
  };
  const Case cases[] = {
      {"the server's CA", server.ca_file().string(), true, 0},
      {"the system store alone", "", false, CURLE_PEER_FAILED_VERIFICATION},
      {"another CA", other.ca_file().string(), false, CURLE_PEER_FAILED_VERIFICATION},
      {"a missing CA file", "/nonexistent/ca.pem", false, CURLE_SSL_CACERT_BADFILE},
      {"the server's CA again", server.ca_file().string(), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto status = status_from(url, c.extra_ca_file);
    EXPECT_EQ(status.has_value(), c.answers);
    if (!status) {
      EXPECT_EQ(status.error().curl_code, c.error_code) << status.error().message;
    }
  }
}

}  // namespace
}  // namespace runtime
