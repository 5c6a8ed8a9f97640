// The HOP session a job carries (chunk endpoint, bearer token, HTTP client, clock), the grant
// request with its answers, and the retry step that the whole HOP client shares.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>

#include "kelvoran_hop/chunk_crypto.hpp"
#include "kelvoran_hop/hop_error.hpp"
#include "kelvoran_hop/hop_event.hpp"
#include "runtime/clock.hpp"
#include "runtime/http_client.hpp"
#include "runtime/task.hpp"

namespace kelvoran_hop {

inline constexpr std::uint64_t HOP_RETRY_LIMIT = 3;
inline constexpr std::array<std::chrono::seconds, 3> HOP_RETRY_DELAYS{
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
inline constexpr std::chrono::seconds HOP_GRANT_TIMEOUT{20};
inline constexpr std::chrono::milliseconds HOP_GRANT_WAIT{750};
inline constexpr std::chrono::seconds HOP_GRANT_DEADLINE{240};
inline constexpr std::chrono::seconds HOP_CONNECT_TIMEOUT{10};
inline constexpr std::string_view HOP_CHUNK_PATH = "/api/jobs/hop/chunk";

// An absolute https URL with a host and without user name or password (loopback included),
// else AccessExpired. Used for the API base and for every grant's storage address.
std::expected<boost::urls::url, HopError> validate_api_base(std::string_view text);

struct HopSessionOptions {
  runtime::Clock* clock = nullptr;  // none: the steady clock
  // A CA file trusted beside the system store; empty: the system store only.
  std::string extra_ca_file{};
};

class HopSession {
 public:
  static std::expected<HopSession, HopError> create(std::string_view api_base, std::string token,
                                                    HopSessionOptions options = {});
  HopSession(HopSession&&) noexcept = default;
  HopSession& operator=(HopSession&&) noexcept = default;
  ~HopSession();

  const boost::urls::url& chunk_url() const { return chunk_url_; }
  const std::string& token() const { return token_; }
  const runtime::HttpClient& client() const { return client_; }
  runtime::Clock& clock() const { return *clock_; }

 private:
  HopSession(boost::urls::url chunk_url, std::string token, runtime::HttpClient client,
             runtime::Clock* clock)
      : chunk_url_(std::move(chunk_url)), token_(std::move(token)), client_(std::move(client)),
        clock_(clock) {}
  boost::urls::url chunk_url_;
  std::string token_;
  runtime::HttpClient client_;
  runtime::Clock* clock_;
};

struct ChunkRequest {
  std::int64_t job_id = 0;
  std::int64_t file_id = 0;
  std::string version{};  // the file's 43-character version token
  std::uint64_t index = 0;
};

// Compact JSON, members in the order job_id, file_id, version, index.
std::string chunk_request_json(const ChunkRequest& request);

// A granted answer as read: both members required, in any order; either one given twice is an
// error; other members are ignored. The key text is wiped when the value goes away.
struct Ready {
  Ready() = default;
  Ready(Ready&&) noexcept = default;
  Ready& operator=(Ready&&) noexcept = default;
  ~Ready();
  std::string url;
  std::string key;
};

std::optional<Ready> read_ready(std::string_view body);

struct ChunkGrant {
  HopKey key;            // the file key; wiped when the grant goes away
  boost::urls::url url;  // the chunk object's storage address
};

// Asks the chunk endpoint for the grant of request.index, waiting out 202 answers and
// retrying as the retry step allows; Retry events go to the sink.
runtime::Task<std::expected<ChunkGrant, HopError>> request_chunk_grant(const HopSession& session,
                                                                       const ChunkRequest& request,
                                                                       const HopSink& sink);

// The retry step: for a retryable error with retries left, raises the counter, sends Retry
// and sleeps the delay, then answers nothing ("go on"); otherwise answers the error to give up
// with.
runtime::Task<std::optional<HopError>> hop_retry_wait(HopError error, std::uint64_t& counter,
                                                      const HopSink& sink, runtime::Clock& clock);

}  // namespace kelvoran_hop
