/*
 * Makes HTTP requests for a caller that knows them only by number, in steps: fetch() checks and
 * stores a request, fetch_send() sends it and returns the head, and fetch_read_body() hands out
 * the body piece by piece. A request sits in requests_ until its answer arrives, then its body
 * sits in bodies_ under the same number. Redirects are followed here and not by the client, so
 * that each new address is checked against the caller's scope. Cancelling works at every stage,
 * through an abort handle kept with the request or the body. mutex_ guards both maps, and each
 * body has its own mutex for its reading state.
 */
#include "desktop/http_bridge.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

namespace desktop {
namespace {

using nlohmann::json;

// RFC 9110 token characters.
bool is_token(std::string_view s) {
  static constexpr std::string_view EXTRA = "!#$%&'*+-.^_`|~";
  // An empty name fails, and so do spaces, colons and bytes above 127: "X-Id" passes, "X Id" does
  // not.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  EXTRA.find(static_cast<char>(c)) != std::string_view::npos;
         });
}

// A line break would end the header early and let the rest of the value pass as further headers.
// An empty value is allowed.
bool is_header_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Sizes are compared first, because this form of std::equal reads as many characters from b as a
  // has. Only A to Z are folded, whatever the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Null means no body at all, while "" is a body of zero bytes. An array holds one number per byte:
// [72, 105] becomes "Hi".
std::expected<std::optional<std::string>, std::string> read_data(const json& data) {
  if (data.is_null()) return std::nullopt;
  if (data.is_string()) return data.get<std::string>();
  if (data.is_binary()) {
    const auto& bin = data.get_binary();
    return std::string(bin.begin(), bin.end());
  }
  if (!data.is_array()) return std::unexpected(std::string("data: expected bytes"));
  std::string bytes;
  bytes.reserve(data.size());
  for (const auto& b : data) {
    // Refuses -1, 256 and 1.5. An unsigned number too large for int64 turns negative in the
    // conversion and is refused as well.
    if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
      return std::unexpected(std::string("data: expected bytes"));
    }
    bytes.push_back(static_cast<char>(b.get<std::int64_t>()));
  }
  return bytes;
}

struct Origin {
  std::string scheme, host, port;
};

// Brings scheme and host to lower case and fills in the default port, so that an https address
// without a port equals the same one with :443. Text without a scheme is no full URI and gives
// nullopt.
std::optional<Origin> origin_of(std::string_view url) {
  auto u = boost::urls::parse_uri(url);
  if (!u) return std::nullopt;
  Origin o{std::string(u->scheme()), std::string(u->encoded_host()), std::string(u->port())};
  for (auto* s : {&o.scheme, &o.host}) {
    std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  if (o.port.empty()) o.port = o.scheme == "https" ? "443" : o.scheme == "http" ? "80" : "";
  return o;
}

// An address that cannot be parsed matches nothing, not even itself, so in doubt the redirect code
// drops the credentials.
bool same_origin(std::string_view a, std::string_view b) {
  auto x = origin_of(a), y = origin_of(b);
  return x && y && x->scheme == y->scheme && x->host == y->host && x->port == y->port;
}

// Turns a Location value, which may be relative, into a full address: from the path /a/b, "c#top"
// leads to /a/c on the same host. The fragment is removed because it is not part of what is sent
// to a server.
std::optional<std::string> resolve(std::string_view base, std::string_view location) {
  auto b = boost::urls::parse_uri(base);
  auto ref = boost::urls::parse_uri_reference(location);
  if (!b || !ref) return std::nullopt;
  boost::urls::url out;
  if (!boost::urls::resolve(*b, *ref, out)) return std::nullopt;
  out.remove_fragment();
  return std::string(out.buffer());
}

bool is_redirect(int status) {
  // Other 3xx answers, such as 300 and 304, go back to the caller as ordinary responses.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Checks everything before anything is stored or sent, and the first problem found becomes the
// error text. For the optional members null counts as absent, which leaves the FetchConfig's own
// default.
std::expected<FetchConfig, std::string> parse_fetch_config(const json& cfg) {
  auto bad = [](std::string why) { return std::unexpected("invalid clientConfig: " + why); };
  if (!cfg.is_object()) return bad("expected an object");
  FetchConfig out;
  if (auto it = cfg.find("method"); it != cfg.end() && !it->is_null()) {
    if (!it->is_string() || !is_token(it->get<std::string>())) return bad("method: expected an HTTP method");
    out.method = it->get<std::string>();
  }
  auto url = cfg.find("url");
  if (url == cfg.end() || !url->is_string()) return bad("url: expected a text");
  out.url = url->get<std::string>();
  if (auto it = cfg.find("headers"); it != cfg.end() && !it->is_null()) {
    if (!it->is_array()) return bad("headers: expected a list of name and value pairs");
    for (const auto& h : *it) {
      if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string()) {
        return bad("headers: expected a list of name and value pairs");
      }
      auto name = h[0].get<std::string>();
      auto value = h[1].get<std::string>();
      if (!is_token(name)) return bad("headers: invalid header name " + json(name).dump());
      // The message names the header but leaves out its value.
      if (!is_header_value(value)) return bad("headers: invalid value for " + name);
      out.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  if (auto it = cfg.find("data"); it != cfg.end()) {
    auto data = read_data(*it);
    if (!data) return bad(data.error());
    out.data = std::move(*data);
  }
  if (auto it = cfg.find("maxRedirections"); it != cfg.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0) return bad("maxRedirections: expected a count");
    // Large counts are cut instead of refused: 5000 becomes 1000. Taking the minimum as int64
    // comes first, so the cast to unsigned cannot overflow.
    out.max_redirections = static_cast<unsigned>(std::min<std::int64_t>(it->get<std::int64_t>(), 1000));
  }
  if (auto it = cfg.find("proxy"); it != cfg.end() && !it->is_null()) return bad("proxy: not supported");
  if (auto it = cfg.find("danger"); it != cfg.end() && !it->is_null()) {
    // Certificate and host-name checks always stay on.
    bool relaxes = it->is_object() && std::any_of(it->begin(), it->end(), [](const json& v) { return v == true; });
    if (relaxes) return bad("danger: certificate checks cannot be switched off");
  }
  return out;
}

json to_json(const FetchResponse& r) {
  json headers = json::array();
  // A list of pairs and not an object, so that order and repeated names such as set-cookie
  // survive.
  for (const auto& [name, value] : r.headers) headers.push_back(json::array({name, value}));
  return json{{"status", r.status}, {"statusText", r.status_text}, {"url", r.url}, {"headers", headers}, {"rid", r.rid}};
}

std::string_view canonical_reason(int status) {
  // The count must match the list: more entries than 41 do not compile, and fewer would leave
  // entries with status 0 and no text.
  static constexpr std::array<std::pair<int, std::string_view>, 41> REASONS = {{
      {100, "Continue"}, {101, "Switching Protocols"}, {103, "Early Hints"}, {200, "OK"},
      {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"},
      {205, "Reset Content"}, {206, "Partial Content"}, {300, "Multiple Choices"},
      {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {408, "Request Timeout"}, {409, "Conflict"},
      {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {422, "Unprocessable Entity"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {507, "Insufficient Storage"},
  }};
  auto it = std::find_if(REASONS.begin(), REASONS.end(), [&](const auto& e) { return e.first == status; });
  // An unknown status gives an empty text. The views point at static data and stay valid.
  return it == REASONS.end() ? std::string_view{} : it->second;
}

HttpBridge::HttpBridge(runtime::HttpClient client) : client_(std::move(client)) {}

std::expected<std::shared_ptr<HttpBridge>, std::string> HttpBridge::create(std::string extra_ca_file) {
  runtime::HttpOptions options;
  // The client must hand redirects back untouched, as send_following_redirects() checks each
  // address itself.
  options.redirects = runtime::Redirects::none;
  options.extra_ca_file = std::move(extra_ca_file);
  auto client = runtime::HttpClient::create(std::move(options));
  if (!client) return std::unexpected(client.error().message);
  return std::make_shared<HttpBridge>(std::move(*client));
}

// Sends nothing yet: it stores the request with its own copy of the scope, which later redirects
// are checked against.
std::expected<RequestId, std::string> HttpBridge::fetch(FetchConfig config, const UrlScope& scope) {
  if (!scope.allows(config.url)) return std::unexpected(UrlScope::refusal(config.url));
  auto [handle, registration] = runtime::make_abort_pair();
  std::lock_guard lock(mutex_);
  RequestId rid = next_id_++;
  // Skips 0 when the counter wraps, so 0 is never given out as a number.
  if (next_id_ == 0) next_id_ = 1;
  requests_.emplace(rid, Request{std::move(config), scope, handle, std::move(registration)});
  return rid;
}

// Takes its arguments by value, because the coroutine still needs them after it has been
// suspended.
runtime::Task<std::expected<runtime::HttpResponse, std::string>> HttpBridge::send_following_redirects(
    FetchConfig config, UrlScope scope) {
  unsigned limit = config.max_redirections.value_or(DEFAULT_MAX_REDIRECTIONS);
  for (unsigned hops = 0;; ++hops) {
    runtime::HttpRequest request;
    request.method = config.method;
    request.url = config.url;
    request.headers = config.headers;
    request.body = config.data;
    auto sent = co_await client_.send(std::move(request));
    if (!sent) co_return std::unexpected(sent.error().message);
    auto location = sent->headers().get("location");
    // With a limit of 0 the redirect response itself is the result, not an error.
    if (!is_redirect(sent->status()) || !location || limit == 0) co_return std::move(*sent);
    // The limit counts redirects, not requests: with 2, up to three requests are sent, and a
    // redirect in the third answer is the error.
    if (hops == limit) co_return std::unexpected(std::string("too many redirects"));
    auto next = resolve(config.url, *location);
    if (!next) co_return std::unexpected("invalid redirect location: " + std::string(*location));
    if (!scope.allows(*next)) co_return std::unexpected(UrlScope::refusal(*next));
    int status = sent->status();
    // Like browsers: 303, and 301/302 after a POST, continue as GET without a body.
    if ((status == 303 && config.method != "HEAD") || ((status == 301 || status == 302) && config.method == "POST")) {
      config.method = "GET";
      config.data.reset();
      std::erase_if(config.headers, [](const auto& h) {
        return equal_ignoring_case(h.first, "content-type") || equal_ignoring_case(h.first, "content-length");
      });
    }
    // Credentials stay with the origin they were meant for.
    if (!same_origin(config.url, *next)) {
      std::erase_if(config.headers, [](const auto& h) {
        return equal_ignoring_case(h.first, "authorization") || equal_ignoring_case(h.first, "cookie") ||
               equal_ignoring_case(h.first, "proxy-authorization");
      });
    }
    config.url = std::move(*next);
  }
}

runtime::Task<std::expected<FetchResponse, std::string>> HttpBridge::fetch_send(RequestId rid) {
  FetchConfig config;
  UrlScope scope;
  std::optional<runtime::AbortRegistration> registration;
  {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(rid);
    if (it == requests_.end()) co_return std::unexpected(std::string(REQUEST_CANCELLED));
    if (!it->second.registration) co_return std::unexpected(std::string("the request was already sent"));
    // Taking the registration marks the request as sent, so a second call is refused. The entry
    // itself stays in the map, where fetch_cancel() can reach its abort handle during the
    // transfer.
    registration = std::move(it->second.registration);
    it->second.registration.reset();
    config = it->second.config;
    scope = it->second.scope;
  }
  auto sent = co_await runtime::abortable(std::move(*registration), send_following_redirects(std::move(config), scope));
  // Held to the end, so the number moves from requests_ to bodies_ in one step and a cancel finds
  // it in one of them.
  std::lock_guard lock(mutex_);
  // A cancel that came just after the answer still drops it.
  auto it = requests_.find(rid);
  bool cancelled = it == requests_.end() || it->second.abort.is_aborted();
  if (it != requests_.end()) requests_.erase(it);
  if (!sent || cancelled) co_return std::unexpected(std::string(REQUEST_CANCELLED));
  // Two layers: an empty outer value means aborted, an inner error means the transfer or a
  // redirect failed.
  if (!*sent) co_return std::unexpected(sent->error());
  runtime::HttpResponse& response = **sent;
  FetchResponse head;
  head.status = response.status();
  // HTTP/2 and later carry no reason phrase, so the usual one is filled in.
  head.status_text = response.reason().empty() ? std::string(canonical_reason(head.status)) : response.reason();
  head.url = response.effective_url();
  head.headers = response.headers().entries();
  head.rid = rid;
  auto body = std::make_shared<Body>();
  // Moves the response away, so the head had to be copied out of it above.
  body->response.emplace(std::move(response));
  bodies_[rid] = std::move(body);
  co_return head;
}

// Each piece carries a last byte that tells whether it is the end: 0 after data, and a lone 1 when
// the body is finished. A body "Hi" arrives as 72, 105, 0 and then 1. Only one read may run at a
// time.
runtime::Task<std::expected<std::vector<std::uint8_t>, std::string>> HttpBridge::fetch_read_body(RequestId rid) {
  std::shared_ptr<Body> body;
  {
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(rid);
    if (it == bodies_.end()) co_return std::unexpected(std::string(REQUEST_CANCELLED));
    body = it->second;
  }
  std::optional<runtime::AbortRegistration> registration;
  {
    std::lock_guard lock(body->mutex);
    if (body->cancelled || !body->response) co_return std::unexpected(std::string(REQUEST_CANCELLED));
    if (body->reading) co_return std::unexpected(std::string("the body is already being read"));
    auto [handle, reg] = runtime::make_abort_pair();
    body->reading = true;
    body->read_abort = handle;
    registration.emplace(std::move(reg));
  }
  // Runs without the lock, which a cancel needs. The reading flag protects the response meanwhile:
  // drop_body() does not release it while the flag is set.
  auto piece = co_await runtime::abortable(std::move(*registration), body->response->next_chunk());
  // True when the read was aborted, when it failed, or when no data is left, in the order of the
  // three layers.
  bool finished = !piece || !*piece || !**piece;
  {
    std::lock_guard lock(body->mutex);
    body->reading = false;
    body->read_abort.reset();
    // drop_body() came during the read and left the release of the response to this place.
    if (body->cancelled) finished = true;
    if (finished) body->response.reset();
  }
  // Called after the lock above is released, because drop_body() takes both mutexes itself.
  if (finished) drop_body(rid);
  if (!piece) co_return std::unexpected(std::string(REQUEST_CANCELLED));
  if (!*piece) co_return std::unexpected(piece->error().message);
  if (!**piece) co_return std::vector<std::uint8_t>{1};
  std::vector<std::uint8_t> bytes = std::move(***piece);
  bytes.push_back(0);
  co_return bytes;
}

// Takes the body out of the map first, so new reads no longer find it; a read in progress keeps it
// alive through its own shared_ptr. An unknown number does nothing, so calling it twice does no
// harm.
void HttpBridge::drop_body(RequestId rid) {
  std::shared_ptr<Body> body;
  {
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(rid);
    if (it == bodies_.end()) return;
    body = std::move(it->second);
    bodies_.erase(it);
  }
  std::lock_guard lock(body->mutex);
  body->cancelled = true;
  if (body->reading) {
    if (body->read_abort) body->read_abort->abort();
    return;  // the read drops the response when it ends
  }
  body->response.reset();
}

// Covers all stages: a request still waiting is removed, one being sent is aborted, and a body is
// dropped. mutex_ is released before drop_body(), which locks it again.
void HttpBridge::fetch_cancel(RequestId rid) {
  {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(rid);
    if (it != requests_.end()) {
      it->second.abort.abort();
      // Not yet sent: nothing else holds it. Being sent: fetch_send removes it when it ends.
      if (it->second.registration) requests_.erase(it);
    }
  }
  drop_body(rid);
}

void HttpBridge::fetch_cancel_body(RequestId rid) { drop_body(rid); }

std::size_t HttpBridge::open_count() const {
  std::lock_guard lock(mutex_);
  // A request moves between the maps under this lock, so it is not counted twice.
  return requests_.size() + bodies_.size();
}

}  // namespace desktop
