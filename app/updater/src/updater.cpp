/*
 * Looks for a newer release in the configured feeds, downloads its package, checks the minisign
 * signature and writes the package over the executable named in the settings. make_updater_core
 * builds one pair of settings and HTTP client, which an Updater and the Update objects it hands
 * out share through a pointer to const. check() yields an Update only for a version above the
 * current one; the caller then awaits download() and passes the bytes to install(), which verifies
 * them before it writes. Failures come back as the error text of std::expected instead of
 * exceptions.
 */
#include "updater/updater.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

#include <kelvoran/build_settings.hpp>

#include "updater/minisign.hpp"
#include "updater/installer.hpp"
#include "updater/release_feed.hpp"
#include "updater/semantic_version.hpp"

namespace kelvoran::updater {

namespace {

constexpr std::string_view NO_KEY_ERROR = "no update public key is configured, so no package is trusted";

// A feed is a small JSON document; anything larger is not one.
constexpr std::size_t FEED_LIMIT = 1 << 20;

// HTTP header names ignore case, so "accept" must match "Accept". The lambda takes unsigned char
// because std::tolower is undefined for negative char values.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// HTTP/2 answers carry no reason phrase; the usual one stands in.
std::string_view usual_reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// A reason sent by the server wins over the table. With an empty reason 404 becomes "404 Not
// Found", while 418, which the table lacks, stays a bare "418" without a trailing space.
std::string status_text(int status, std::string_view reason) {
  std::string text = std::to_string(status);
  const std::string_view phrase = reason.empty() ? usual_reason(status) : reason;
  if (!phrase.empty()) text += " " + std::string(phrase);
  return text;
}

// Judges an address by its scheme alone: https passes, http passes only with
// allow_insecure_transport, and other schemes are refused even then. parse_uri demands a scheme,
// so a relative address fails at the first step. The argument `what` only names the address in the
// error text.
std::expected<void, std::string> check_transport(const UpdaterSettings& settings, std::string_view url,
                                                 std::string_view what) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::unexpected("the " + std::string(what) + " address is not a URL");
  if (parsed->scheme_id() == boost::urls::scheme::https) return {};
  if (parsed->scheme_id() == boost::urls::scheme::http && settings.allow_insecure_transport) return {};
  return std::unexpected("the " + std::string(what) + " address must use HTTPS");
}

// A redirect to a scheme other than https is refused by the HTTP client; the user hears the
// same as for such a first address.
std::string transport_error(const runtime::HttpError& error, std::string_view what) {
  if (error.scheme_refused) {
    return "the " + std::string(what) + " address must use HTTPS";
  }
  return error.message;
}

}  // namespace

std::string updater_user_agent() { return "kelvoran-updater/" + std::string(build::VERSION); }

std::string download_status_error(int status, std::string_view reason) {
  return "`Download request failed with status: " + status_text(status, reason) + "`";
}

// Reads what the client needs from settings first, since the last line moves them into the core. A
// client that cannot be created ends the set-up here, so a core always holds a usable one.
std::expected<std::shared_ptr<const UpdaterCore>, std::string> make_updater_core(UpdaterSettings settings) {
  runtime::HttpOptions options;
  options.user_agent = updater_user_agent();
  options.extra_ca_file = settings.extra_ca_file;
  // Every hop of a redirect is held to the rule of the first address.
  options.redirects = settings.allow_insecure_transport ? runtime::Redirects::follow : runtime::Redirects::https_only;
  auto client = runtime::HttpClient::create(std::move(options));
  if (!client) return std::unexpected("the updater could not be set up: " + client.error().message);
  return std::make_shared<const UpdaterCore>(UpdaterCore{std::move(settings), std::move(*client)});
}

Update::Update(std::shared_ptr<const UpdaterCore> core, std::string version, std::string notes,
               std::optional<std::string> pub_date, std::string download_url, std::string signature)
    : core_(std::move(core)),
      version_(std::move(version)),
      notes_(std::move(notes)),
      pub_date_(std::move(pub_date)),
      download_url_(std::move(download_url)),
      signature_(std::move(signature)) {}

// This coroutine reads members after it has been suspended, so the Update must outlive the task.
// The bytes it returns have not been checked against the signature; verify() and install() do
// that.
runtime::Task<std::expected<std::vector<std::uint8_t>, std::string>> Update::download(ChunkReport report) const {
  // Without a key no package can be trusted, so none is fetched.
  if (core_->settings.public_key.empty()) co_return std::unexpected(std::string(NO_KEY_ERROR));
  // This address came out of the feed, so it has to pass the same scheme rule as the configured
  // endpoints.
  if (auto allowed = check_transport(core_->settings, download_url_, "package"); !allowed) {
    co_return std::unexpected(allowed.error());
  }
  runtime::HttpRequest request;
  request.url = download_url_;
  request.headers = headers_;
  // An Accept header set by the caller, in whatever letter case, takes precedence; the default is
  // added only when there is none.
  const bool has_accept = std::ranges::any_of(headers_, [](const auto& header) {
    return same_name(header.first, "Accept");
  });
  if (!has_accept) request.headers.emplace_back("Accept", "application/octet-stream");
  // The package must arrive as the bytes that were signed, with its announced length.
  request.accept_encoding = "identity";
  request.timeout = download_timeout_;

  auto response = co_await core_->client.send(std::move(request));
  if (!response) co_return std::unexpected(transport_error(response.error(), "package"));
  // Without this test the body of an error page would be returned as if it were the package.
  if (response->status() < 200 || response->status() > 299) {
    co_return std::unexpected(download_status_error(response->status(), response->reason()));
  }
  const std::optional<std::uint64_t> total = response->content_length();
  std::vector<std::uint8_t> package;
  // The announced length is only a hint for the allocation, capped at 256 MiB so that a huge
  // number in a header cannot claim that much memory up front. A larger package still arrives
  // whole, because insert grows the vector.
  if (total) package.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*total, 256u << 20)));
  while (true) {
    auto chunk = co_await response->next_chunk();
    // Two layers are unwrapped here: an error in the outer one means the transfer broke and the
    // bytes so far are dropped, while an empty inner value marks the end of the body.
    if (!chunk) co_return std::unexpected(chunk.error().message);
    if (!*chunk) break;
    package.insert(package.end(), (*chunk)->begin(), (*chunk)->end());
    // The report gets the size of this chunk, not a running sum. A 10-byte package in chunks of 4
    // and 6 bytes gives (4, 10) and then (6, 10); without an announced length the second value is
    // empty.
    if (report) report((*chunk)->size(), total);
  }
  co_return package;
}

// Reads key and signature anew on each call and returns the error of the first step that fails.
// The empty key is caught before parsing, so the user hears about the missing setting and not
// about a malformed key.
std::expected<void, std::string> Update::verify(std::span<const std::uint8_t> package) const {
  if (core_->settings.public_key.empty()) {
    return std::unexpected(std::string(NO_KEY_ERROR));
  }
  const auto key = read_minisign_public_key(core_->settings.public_key);
  if (!key) return std::unexpected(key.error());
  const auto signature = read_minisign_signature(signature_);
  if (!signature) return std::unexpected(signature.error());
  return verify_minisign(*key, *signature, package);
}

std::expected<void, std::string> Update::install(std::span<const std::uint8_t> package) const {
  // Installing is only ever reached with a verified package; checking again costs little and
  // keeps an unverified program from ever replacing this one.
  if (auto verified = verify(package); !verified) return verified;
  return replace_executable(core_->settings.executable, package);
}

Updater::Updater(std::shared_ptr<const UpdaterCore> core, std::chrono::milliseconds timeout,
                 std::vector<std::string> endpoints)
    : core_(std::move(core)), timeout_(timeout), endpoints_(std::move(endpoints)) {}

// Returns the first answer that is not an error, and "nothing newer" is such an answer. If the
// first of three feeds fails and the second answers 204, the third is not asked. When all of them
// fail, only the last error is reported.
runtime::Task<std::expected<std::optional<Update>, std::string>> Updater::check() const {
  if (endpoints_.empty()) co_return std::unexpected("no update feed is configured");
  std::string last_error;
  for (const auto& endpoint : endpoints_) {
    auto result = co_await check_one(endpoint);
    if (result) co_return result;
    last_error = std::move(result.error());
  }
  co_return std::unexpected(last_error);
}

runtime::Task<std::expected<std::optional<Update>, std::string>> Updater::check_one(
    const std::string& endpoint) const {
  if (auto allowed = check_transport(core_->settings, endpoint, "update feed"); !allowed) {
    co_return std::unexpected(allowed.error());
  }
  // Parsed before the request is sent, so a running version that cannot be compared fails without
  // network traffic.
  const auto current = parse_semantic_version(core_->settings.current_version);
  if (!current) {
    co_return std::unexpected("the running version \"" + core_->settings.current_version +
                              "\" is not a semantic version");
  }

  runtime::HttpRequest request;
  request.url = endpoint;
  request.headers.emplace_back("Accept", "application/json");
  request.timeout = timeout_;
  auto response = co_await core_->client.send(std::move(request));
  if (!response) co_return std::unexpected(transport_error(response.error(), "update feed"));
  // "No Content": the feed knows of nothing to offer.
  if (response->status() == 204) co_return std::optional<Update>();
  if (response->status() < 200 || response->status() > 299) {
    co_return std::unexpected("the update feed answered with status " +
                              status_text(response->status(), response->reason()));
  }
  auto body = co_await response->read_all(FEED_LIMIT);
  if (!body) co_return std::unexpected(body.error().message);

  auto release = read_release_feed(*body);
  if (!release) co_return std::unexpected(release.error());
  // Strictly greater: with 0.2.1 running, a feed offering 0.2.1 or 0.2.0 gives an empty optional,
  // so nothing is reinstalled or downgraded, while 0.2.2 gives an Update.
  if (!(release->version > *current)) co_return std::optional<Update>();
  co_return std::optional<Update>(Update(core_, std::move(release->version_text), std::move(release->notes),
                                         std::move(release->pub_date), std::move(release->url),
                                         std::move(release->signature)));
}

}  // namespace kelvoran::updater
