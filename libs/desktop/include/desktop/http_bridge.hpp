#pragma once

// HTTP requests made by the front end, sent from the native side through the program's HTTP
// client. One request goes through these calls:
//
//   fetch(config, scope)  -> rid         checks the URL against the scope; sends nothing yet
//   fetch_send(rid)       -> head        sends, follows redirects (each hop checked), answers
//                                        status, status text, final URL, headers, body id
//   fetch_read_body(rid)  -> bytes + 1   the next piece of the body followed by a flag byte:
//                                        0 = more follows, 1 = end (nothing else in that answer)
//   fetch_cancel(rid)                    drops the request (and its body) at any point
//   fetch_cancel_body(rid)               drops the body
//
// The body id is the request id. Every call is safe from any thread; cancelling is idempotent.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "desktop/url_scope.hpp"
#include "runtime/abort.hpp"
#include "runtime/http_client.hpp"
#include "runtime/task.hpp"

namespace desktop {

using RequestId = std::uint32_t;

struct FetchConfig {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> data;
  std::optional<unsigned> max_redirections;  // none: up to DEFAULT_MAX_REDIRECTIONS
};

inline constexpr unsigned DEFAULT_MAX_REDIRECTIONS = 10;

// The command's `clientConfig`: {method, url, headers: [[name, value]...], data: bytes or null,
// maxRedirections?, connectTimeout?, proxy?, danger?}. Methods and header names must be HTTP
// tokens and header values may hold no line breaks, so nothing can be smuggled into the request.
std::expected<FetchConfig, std::string> parse_fetch_config(const nlohmann::json& client_config);

struct FetchResponse {
  int status = 0;
  std::string status_text;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  RequestId rid = 0;  // the body's id
};

nlohmann::json to_json(const FetchResponse& response);

// The reason phrase of a status code ("Not Found"), empty for codes it does not know.
std::string_view canonical_reason(int status);

inline constexpr std::string_view REQUEST_CANCELLED = "Request cancelled";

class HttpBridge {
 public:
  // The client must not follow redirects itself: the bridge follows them to check each hop.
  explicit HttpBridge(runtime::HttpClient client);

  // A client made for the bridge: no redirects of its own, and `extra_ca_file` (may be empty)
  // trusted beside the system store.
  static std::expected<std::shared_ptr<HttpBridge>, std::string> create(std::string extra_ca_file);

  std::expected<RequestId, std::string> fetch(FetchConfig config, const UrlScope& scope);
  runtime::Task<std::expected<FetchResponse, std::string>> fetch_send(RequestId rid);
  runtime::Task<std::expected<std::vector<std::uint8_t>, std::string>> fetch_read_body(RequestId rid);
  void fetch_cancel(RequestId rid);
  void fetch_cancel_body(RequestId rid);

  // Requests and bodies still held (for tests and diagnostics).
  std::size_t open_count() const;

 private:
  struct Request {
    FetchConfig config;
    UrlScope scope;
    runtime::AbortHandle abort;
    std::optional<runtime::AbortRegistration> registration;  // taken by fetch_send
  };
  struct Body {
    std::mutex mutex;
    std::optional<runtime::HttpResponse> response;
    std::optional<runtime::AbortHandle> read_abort;  // the read in flight
    bool reading = false;
    bool cancelled = false;
  };

  runtime::Task<std::expected<runtime::HttpResponse, std::string>> send_following_redirects(FetchConfig config,
                                                                                            UrlScope scope);
  void drop_body(RequestId rid);

  runtime::HttpClient client_;
  mutable std::mutex mutex_;
  RequestId next_id_ = 1;
  std::map<RequestId, Request> requests_;
  std::map<RequestId, std::shared_ptr<Body>> bodies_;
};

}  // namespace desktop
