#include "runtime/http_client.hpp"

#include <atomic>
#include <mutex>

#include "curl_engine.hpp"
#include "runtime/runtime.hpp"

namespace runtime {

namespace {
// Requests of one client are spread over a few engines, each on a network thread of its own
// (while there are enough), so that concurrent transfers do not share one thread for TLS and
// copying.
constexpr std::size_t ENGINES_PER_CLIENT = 4;
}  // namespace

struct HttpClient::Shared {
  HttpOptions options;
  std::vector<std::shared_ptr<detail::Engine>> engines;
  mutable std::atomic<std::size_t> next{0};
};

std::expected<HttpClient, HttpError> HttpClient::create(HttpOptions options) {
  static std::once_flag global_init;
  static CURLcode init_result = CURLE_OK;
  std::call_once(global_init, [] { init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init_result != CURLE_OK) return std::unexpected(detail::make_http_error(init_result, nullptr));

  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  // Clients made one after another start on different engines, so that their first requests
  // do not all share one network thread.
  static std::atomic<std::size_t> clients{0};
  shared->next = clients.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < ENGINES_PER_CLIENT; ++i) {
    auto engine = detail::Engine::create(Runtime::global().make_network_strand());
    if (!engine) return std::unexpected(detail::make_http_error(CURLE_FAILED_INIT, nullptr));
    shared->engines.push_back(std::move(engine));
  }
  return HttpClient(std::move(shared));
}

const HttpOptions& HttpClient::options() const { return shared_->options; }

Task<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
  auto shared = shared_;
  // The engine with the fewest transfers, looking from the next one in turn.
  const std::size_t count = shared->engines.size();
  const std::size_t first = shared->next.fetch_add(1, std::memory_order_relaxed);
  std::size_t chosen = first % count;
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t candidate = (first + i) % count;
    if (shared->engines[candidate]->load() < shared->engines[chosen]->load()) chosen = candidate;
  }
  auto& engine = shared->engines[chosen];
  auto transfer = std::make_shared<detail::Transfer>(engine, shared->options);
  if (auto error = transfer->configure(shared->options, std::move(request)))
    co_return std::unexpected(std::move(*error));
  engine->start(transfer);
  if (auto error = co_await transfer->wait_head()) co_return std::unexpected(std::move(*error));
  co_return HttpResponse(std::move(transfer));
}

HttpResponse::HttpResponse(std::shared_ptr<detail::Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
    if (transfer_) transfer_->abandon();
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}
HttpResponse::~HttpResponse() {
  if (transfer_) transfer_->abandon();
}

int HttpResponse::status() const { return transfer_->status; }
const std::string& HttpResponse::reason() const { return transfer_->reason; }
const HttpHeaders& HttpResponse::headers() const { return transfer_->headers; }
std::optional<std::uint64_t> HttpResponse::content_length() const { return transfer_->content_length; }
const std::string& HttpResponse::effective_url() const { return transfer_->effective_url; }

Task<std::expected<std::optional<std::vector<std::uint8_t>>, HttpError>> HttpResponse::next_chunk() {
  return transfer_->next_chunk();
}

Task<BodyRead> HttpResponse::read(std::span<std::uint8_t> into) { return transfer_->read(into); }
Task<BodyDrained> HttpResponse::drain_to(const BodySink& sink) { return transfer_->drain_to(sink); }
void HttpResponse::resume_body() { transfer_->resume_sink(); }

const std::error_code& body_paused() {
  // A category of its own, so that no errno or curl code can be mistaken for the pause.
  class PausedCategory final : public std::error_category {
   public:
    const char* name() const noexcept override { return "body sink"; }
    std::string message(int) const override { return "body paused"; }
  };
  static const PausedCategory category;
  static const std::error_code paused(1, category);
  return paused;
}

Task<std::expected<std::string, HttpError>> HttpResponse::read_all(std::size_t limit) {
  std::string body;
  for (;;) {
    auto chunk = co_await transfer_->next_chunk();
    if (!chunk) co_return std::unexpected(std::move(chunk.error()));
    if (!*chunk) co_return body;
    if ((*chunk)->size() > limit - body.size())
      co_return std::unexpected(HttpError{CURLE_FILESIZE_EXCEEDED, false, "body too large"});
    body.append(reinterpret_cast<const char*>((*chunk)->data()), (*chunk)->size());
  }
}

}  // namespace runtime
