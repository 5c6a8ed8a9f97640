/*
 * Obtains the file key and storage address for one chunk, asking again until there is a grant or a
 * reason to stop. ask_once sends one request and sorts its outcome into a GrantStep;
 * request_chunk_grant acts on it by returning, sleeping after a 202 or calling hop_retry_wait.
 * Deadline and sleeps both use the session's clock.
 */
#include "kelvoran_hop/hop_session.hpp"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvoran_hop {
namespace {

// Grant answers are a few hundred bytes; anything much larger is not one.
constexpr std::size_t GRANT_BODY_LIMIT = 64 * 1024;

// ask_once sets exactly one of the four members. The caller relies on this: once the other three
// are ruled out, it dereferences retry unchecked.
struct GrantStep {
  std::optional<ChunkGrant> grant;
  std::optional<HopError> give_up;  // end the call with this
  std::optional<HopError> retry;    // take the retry step with this
  bool wait = false;                // 202: wait and ask again
};

runtime::Task<GrantStep> ask_once(const HopSession& session, const ChunkRequest& request) {
  GrantStep step;
  runtime::HttpRequest http;
  http.method = "POST";
  http.url = std::string(session.chunk_url().buffer());
  http.headers = {{"Authorization", "Bearer " + session.token()},
                  {"Content-Type", "application/json"}};
  http.body = chunk_request_json(request);
  http.timeout = HOP_GRANT_TIMEOUT;
  http.sensitive = true;  // the answer carries the file key
  auto response = co_await session.client().send(std::move(http));
  if (!response) {
    step.retry = HopError::ConnectionInterrupted;
    co_return step;
  }
  const int status = response->status();
  if (status == 202) {
    step.wait = true;
    co_return step;
  }
  if (status == 429 || (status >= 500 && status <= 599)) {
    step.retry = HopError::PrepareFailed;
    co_return step;
  }
  // Shows the user the same error as a 5xx answer, but without any retry.
  if (status == 409) {
    step.give_up = HopError::PrepareFailed;
    co_return step;
  }
  if (status != 200) {
    step.give_up = HopError::AccessExpired;
    co_return step;
  }

  // The extra byte reveals an oversized body: 65536 bytes are still parsed, 65537 are not.
  std::vector<std::uint8_t> body(GRANT_BODY_LIMIT + 1);
  auto read = co_await response->read(body);
  if (read.error) {
    wipe(body);
    step.retry = HopError::ConnectionInterrupted;
    co_return step;
  }
  std::optional<Ready> ready;
  if (read.size <= GRANT_BODY_LIMIT)
    ready = read_ready(std::string_view(reinterpret_cast<const char*>(body.data()), read.size));
  // Done before the result is looked at, since the raw body may hold the key text even when
  // parsing failed.
  wipe(body);
  if (!ready) {
    step.retry = HopError::PrepareFailed;
    co_return step;
  }
  auto key = decode_hop_key(ready->key);
  wipe(ready->key);
  // An unreadable body is retried, but a well-formed answer with a malformed key ends the call.
  if (!key) {
    step.give_up = HopError::VerificationFailed;
    co_return step;
  }
  auto url = validate_api_base(ready->url);
  if (!url) {
    key->wipe();
    step.give_up = HopError::AccessExpired;
    co_return step;
  }
  // Moving the key also wipes the local copy.
  step.grant = ChunkGrant{std::move(*key), std::move(*url)};
  co_return step;
}

}  // namespace

Ready::~Ready() { wipe(key); }

std::string chunk_request_json(const ChunkRequest& request) {
  // The ordered type keeps insertion order; the plain json type would sort the members by name.
  nlohmann::ordered_json body;
  body["job_id"] = request.job_id;
  body["file_id"] = request.file_id;
  body["version"] = request.version;
  body["index"] = request.index;
  return body.dump();
}

runtime::Task<std::expected<ChunkGrant, HopError>> request_chunk_grant(const HopSession& session,
                                                                       const ChunkRequest& request,
                                                                       const HopSink& sink) {
  auto& clock = session.clock();
  const auto start = clock.now();
  // Counts retries for this call only, so each chunk request starts with the full allowance.
  std::uint64_t attempts = 0;
  for (;;) {
    if (clock.now() - start >= HOP_GRANT_DEADLINE) co_return std::unexpected(HopError::PrepareFailed);
    auto step = co_await ask_once(session, request);
    if (step.grant) co_return std::move(*step.grant);
    if (step.give_up) co_return std::unexpected(std::move(*step.give_up));
    // Waiting leaves the retry counter alone, so only the deadline bounds it: at 750 ms apart, 240
    // s leaves room for at most 320 asks.
    if (step.wait) {
      co_await clock.sleep(HOP_GRANT_WAIT);
      continue;
    }
    if (auto give_up = co_await hop_retry_wait(std::move(*step.retry), attempts, sink, clock))
      co_return std::unexpected(std::move(*give_up));
  }
}

runtime::Task<std::optional<HopError>> hop_retry_wait(HopError error, std::uint64_t& counter,
                                                      const HopSink& sink, runtime::Clock& clock) {
  auto reason = error.retry_reason();
  if (!reason) co_return error;
  // Also keeps the index into the three delays in range.
  if (counter >= HOP_RETRY_LIMIT) co_return error;
  // Uses the counter before it is raised: the first retry waits 1 s and is reported as attempt 1
  // of 3, and a fourth failure returns the error.
  const auto delay = HOP_RETRY_DELAYS[counter];
  ++counter;
  HopEvent event{HopEvent::Retry{counter, HOP_RETRY_LIMIT, static_cast<std::uint64_t>(delay.count()),
                                 std::string(*reason)}};
  // Sent before the sleep, so the caller hears of the delay as it begins.
  sink(event);
  co_await clock.sleep(delay);
  co_return std::nullopt;
}

}  // namespace kelvoran_hop
