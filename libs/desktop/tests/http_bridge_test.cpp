/*
 * Tests the HTTP bridge against a real server on the loopback interface, whose answers come from
 * routes(). A request goes through the bridge in steps: fetch checks the URL against the scope and
 * gives an id, fetch_send sends it and answers the head, and fetch_read_body is called until it
 * reports the end. Cancelling can come at any of these steps, and open_count() shows whether the
 * bridge still holds something. Calls are run to completion with run(), or begun with start() when
 * the test has to act while they wait.
 */
#include "desktop/http_bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/use_future.hpp>
#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "http_test_server.hpp"
#include "runtime/runtime.hpp"

using desktop::FetchConfig;
using desktop::HttpBridge;
using desktop::RequestId;
using desktop::UrlScope;
using nlohmann::json;
using testing::Contains;
using testing::ElementsAre;
using testing::Pair;

namespace {

// Query parameter `key` of a request target.
std::string param(const test_http::Request& r, std::string_view key) {
  // The value comes back percent-decoded: for /redirect?to=/redirect%3Fto%3D/redirect the
  // parameter to is /redirect?to=/redirect. A target that does not parse and a missing key both
  // give an empty string.
  auto u = boost::urls::parse_origin_form(r.target);
  if (!u) return {};
  auto it = u->params().find(key);
  return it == u->params().end() ? std::string{} : std::string((*it).value);
}

// Without a question mark find gives npos, and substr then returns the whole target.
std::string path_of(const test_http::Request& r) { return r.target.substr(0, r.target.find('?')); }

// The server's side of every test. An empty reason still reaches the client as the standard text
// of the status, while /busy sends its own. The two flags at the end make the server hold back the
// head, or keep the body open after its pieces, so that a test can cancel during the wait.
test_http::Reply routes(const test_http::Request& r) {
  std::string path = path_of(r);
  if (path == "/pieces") return {200, "", {{"X-Test", "yes"}, {"Content-Type", "text/plain"}}, {"alpha", "beta", "gamma"}};
  if (path == "/text") return {200, "", {}, {"hello"}};
  if (path == "/not-found") return {404, "", {}, {"{\"message\":\"missing\"}"}};
  if (path == "/busy") return {503, "Try Later", {}, {"later"}};
  if (path == "/empty") return {204, "", {}, {}};
  if (path == "/hang-head") return {200, "", {}, {}, true, false};
  if (path == "/hang-body") return {200, "", {}, {"first"}, false, true};
  if (path == "/redirect") {
    // Without a code parameter the redirect is a 302. A code that is given has to be a number,
    // because stoi throws on other text.
    return {static_cast<unsigned>(std::stoi(param(r, "code").empty() ? "302" : param(r, "code"))), "",
            {{"Location", param(r, "to")}}, {}};
  }
  return {404, "", {}, {}};
}

UrlScope scope_of(std::initializer_list<std::string> origins) {
  json allow = json::array();
  for (const auto& o : origins) allow.push_back({{"url", o}});
  auto scope = UrlScope::from_json(allow, json::array());
  EXPECT_TRUE(scope.has_value()) << scope.error();
  return *scope;
}

FetchConfig get(std::string url) {
  FetchConfig c;
  c.url = std::move(url);
  return c;
}

template <class T>
T run(runtime::Task<T> task) {
  // Blocks the test thread until the task is done, so it suits only calls that end by themselves.
  return runtime::block_on(std::move(task));
}

// Started now, awaited later: for calls that the test cancels while they wait.
template <class T>
std::future<T> start(runtime::Task<T> task) {
  return runtime::spawn(std::move(task), boost::asio::use_future);
}

class HttpBridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    auto bridge = HttpBridge::create("");
    // The text after an assertion is evaluated only when it fails, so error() is not called on a
    // result that holds a value. The same holds for the helpers below.
    ASSERT_TRUE(bridge.has_value()) << bridge.error();
    bridge_ = *bridge;
    scope_ = scope_of({server_.origin()});
  }

  // Registers the request without sending it. A refusal is recorded as a test failure and gives id
  // 0, so the test goes on; tests that expect a refusal call the bridge directly.
  RequestId fetch(FetchConfig config) {
    auto rid = bridge_->fetch(std::move(config), scope_);
    EXPECT_TRUE(rid.has_value()) << rid.error();
    return rid.value_or(0);
  }

  desktop::FetchResponse send(RequestId rid) {
    auto head = run(bridge_->fetch_send(rid));
    EXPECT_TRUE(head.has_value()) << head.error();
    return head.value_or(desktop::FetchResponse{});
  }

  // Reads the body to its end, checking the flag byte of every answer.
  std::string read_body(RequestId rid) {
    std::string body;
    for (;;) {
      auto piece = run(bridge_->fetch_read_body(rid));
      if (!piece) {
        ADD_FAILURE() << piece.error();
        return body;
      }
      // The last byte of each answer is a flag. The end is the single byte 1, while data carries
      // at least one byte and then 0, so data that happens to be a 1 cannot be taken for the end.
      // If "alpha" arrives as one piece it has six bytes, and the flag is cut off before
      // appending.
      if (piece->size() == 1 && piece->back() == 1) return body;
      EXPECT_GE(piece->size(), 2u) << "a piece carries data before its flag";
      EXPECT_EQ(piece->back(), 0) << "a piece with data is flagged as not the end";
      body.append(piece->begin(), piece->end() - 1);
    }
  }

  // Declared before bridge_, so the server is destroyed after the fixture has let go of the
  // bridge.
  test_http::Server server_{routes};
  std::shared_ptr<HttpBridge> bridge_;
  UrlScope scope_;
};

TEST_F(HttpBridgeTest, UrlsOutsideTheScopeAreRefusedAndNothingIsSent) {
  std::string port = server_.origin().substr(server_.origin().rfind(':') + 1);
  // An origin in the scope covers any path, query and fragment below it, but scheme, host and port
  // must each match. A URL without an origin is refused as well.
  const std::pair<std::string, bool> cases[] = {
      {server_.origin() + "/text", true},
      {server_.origin() + "/any/path?q=1#f", true},
      {"http://localhost:" + port + "/text", false},  // same server, another host name
      {"https://127.0.0.1:" + port + "/text", false},
      {"http://127.0.0.1:1/text", false},
      {"http://127.0.0.2:" + port + "/text", false},
      {"/text", false},
  };
  std::vector<RequestId> accepted;
  for (const auto& [url, allowed] : cases) {
    auto rid = bridge_->fetch(get(url), scope_);
    if (allowed) {
      ASSERT_TRUE(rid.has_value()) << url;
      accepted.push_back(*rid);
    } else {
      ASSERT_FALSE(rid.has_value()) << url;
      EXPECT_EQ(rid.error(), "url not allowed on the configured scope: " + url);
    }
  }
  EXPECT_NE(accepted[0], accepted[1]);
  EXPECT_TRUE(server_.requests().empty()) << "fetch alone sends nothing";
  // A request that was accepted but not sent still counts as open until it is cancelled.
  for (RequestId rid : accepted) bridge_->fetch_cancel(rid);
  EXPECT_EQ(bridge_->open_count(), 0u);
}

TEST_F(HttpBridgeTest, SendsMethodHeadersAndBodyAndAnswersTheHeadThenTheBodyInFlaggedPieces) {
  FetchConfig config = get(server_.origin() + "/pieces");
  config.method = "POST";
  config.headers = {{"X-Requested-With", "XMLHttpRequest"}, {"Content-Type", "application/json"}};
  // The explicit length of 9 is needed: the JSON text has 7 characters, then come a zero byte and
  // a z. Without it the string would end at the zero byte, and the test would not show that the
  // body is sent by length.
  config.data = std::string("{\"a\":1}\0z", 9);
  RequestId rid = fetch(config);
  auto head = send(rid);

  ASSERT_EQ(server_.requests().size(), 1u);
  auto seen = server_.requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.body, std::string("{\"a\":1}\0z", 9));

  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.status_text, "OK");
  EXPECT_EQ(head.url, server_.origin() + "/pieces");
  EXPECT_EQ(head.rid, rid);
  // Header names are compared without regard to case, as HTTP defines them.
  EXPECT_THAT(head.headers, Contains(Pair(testing::StrCaseEq("x-test"), "yes")));
  EXPECT_EQ(read_body(rid), "alphabetagamma");
  // Reading to the end releases the request by itself, with no cancel needed.
  EXPECT_EQ(bridge_->open_count(), 0u);

  auto after_end = run(bridge_->fetch_read_body(rid));
  EXPECT_FALSE(after_end.has_value()) << "the body is gone once its end was answered";

  json answer = desktop::to_json(head);
  EXPECT_EQ(answer["status"], 200);
  EXPECT_EQ(answer["statusText"], "OK");
  EXPECT_EQ(answer["rid"], rid);
  // Headers are a list of name and value pairs and not an object, which leaves room for a name
  // that occurs twice.
  EXPECT_TRUE(answer["headers"].is_array() && answer["headers"][0].is_array() && answer["headers"][0].size() == 2);
}

TEST_F(HttpBridgeTest, ErrorStatusesAnswerTheirHeadAndBodyLikeAnyOther) {
  struct Case {
    std::string path;
    int status;
    std::string text, body;
  };
  const Case cases[] = {
      {"/not-found", 404, "Not Found", "{\"message\":\"missing\"}"},
      {"/busy", 503, "Try Later", "later"},
      {"/empty", 204, "No Content", ""},
  };
  for (const auto& c : cases) {
    RequestId rid = fetch(get(server_.origin() + c.path));
    auto head = send(rid);
    EXPECT_EQ(head.status, c.status) << c.path;
    EXPECT_EQ(head.status_text, c.text) << c.path;
    // For /empty the very first read already answers the end flag, so the body is an empty string
    // and not an error.
    EXPECT_EQ(read_body(rid), c.body) << c.path;
  }
  EXPECT_EQ(bridge_->open_count(), 0u);
}

TEST_F(HttpBridgeTest, CancelBeforeSendSendsNothing) {
  RequestId rid = fetch(get(server_.origin() + "/text"));
  bridge_->fetch_cancel(rid);
  // The id is no longer open, yet sending it answers the cancellation message, so a caller that
  // lost the race against its own cancel can tell what happened.
  auto head = run(bridge_->fetch_send(rid));
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), "Request cancelled");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(bridge_->open_count(), 0u);
}

TEST_F(HttpBridgeTest, CancelWhileWaitingForTheHeadEndsTheTransfer) {
  RequestId rid = fetch(get(server_.origin() + "/hang-head"));
  auto pending = start(bridge_->fetch_send(rid));
  // Waits until the server has the request, so that the cancel meets a transfer under way and not
  // one that has yet to start.
  server_.wait_for_requests(1);
  bridge_->fetch_cancel(rid);
  auto head = pending.get();
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), "Request cancelled");
  server_.wait_for_abandoned(1);  // the connection was dropped, not left to run
  EXPECT_EQ(bridge_->open_count(), 0u);
}

TEST_F(HttpBridgeTest, CancelAfterSendDropsTheBodyAlsoDuringARead) {
  // fetch_cancel_body while a read waits for data.
  RequestId rid = fetch(get(server_.origin() + "/hang-body"));
  send(rid);
  auto first = run(bridge_->fetch_read_body(rid));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::string(first->begin(), first->end() - 1), "first");
  // The server sends nothing after "first" and keeps the connection open, so this read can end
  // only through the cancel.
  auto waiting = start(bridge_->fetch_read_body(rid));
  bridge_->fetch_cancel_body(rid);
  auto read = waiting.get();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "Request cancelled");
  server_.wait_for_abandoned(1);

  // fetch_cancel of the request after its head was answered drops its body too.
  RequestId second = fetch(get(server_.origin() + "/hang-body"));
  send(second);
  bridge_->fetch_cancel(second);
  EXPECT_FALSE(run(bridge_->fetch_read_body(second)).has_value());
  // The count adds up over the test: one connection was abandoned in the first half, and this is
  // the second.
  server_.wait_for_abandoned(2);
  bridge_->fetch_cancel(second);  // again: nothing to do
  bridge_->fetch_cancel_body(second);
  EXPECT_EQ(bridge_->open_count(), 0u);
}

TEST_F(HttpBridgeTest, SendingTwiceIsRefused) {
  RequestId rid = fetch(get(server_.origin() + "/hang-head"));
  auto pending = start(bridge_->fetch_send(rid));
  server_.wait_for_requests(1);
  auto again = run(bridge_->fetch_send(rid));
  EXPECT_FALSE(again.has_value());
  // Ends the first send, whose head never comes. Without the cancel, pending.get() would block
  // forever.
  bridge_->fetch_cancel(rid);
  EXPECT_FALSE(pending.get().has_value());
}

TEST_F(HttpBridgeTest, RedirectsAreFollowedWithinTheScopeAndEachHopIsChecked) {
  // A second server on another port is another origin, although both run on the same host.
  test_http::Server other{routes};
  // Replaces the scope of the fixture, which allows only server_. It has to happen before fetch,
  // which is given the scope together with the request.
  scope_ = scope_of({server_.origin(), other.origin()});
  std::string port = server_.origin().substr(server_.origin().rfind(':') + 1);

  // Same origin: followed, the header stays.
  FetchConfig same = get(server_.origin() + "/redirect?to=/text");
  same.headers = {{"Authorization", "Bearer t0k"}};
  RequestId rid = fetch(same);
  auto head = send(rid);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.url, server_.origin() + "/text");
  EXPECT_EQ(read_body(rid), "hello");
  // One request for /redirect and one for /text, so index 1 is the hop that followed the redirect.
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[1].header("Authorization"), "Bearer t0k");

  // Another allowed origin: followed, credentials left behind.
  FetchConfig cross = get(server_.origin() + "/redirect?to=" + other.origin() + "/text");
  cross.headers = {{"Authorization", "Bearer t0k"}, {"X-Requested-With", "XMLHttpRequest"}};
  rid = fetch(cross);
  EXPECT_EQ(send(rid).url, other.origin() + "/text");
  // The body of this answer is not read, so the cancel is what releases it; the open_count check
  // at the end depends on that.
  bridge_->fetch_cancel(rid);
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_FALSE(other.requests()[0].has_header("Authorization"));
  EXPECT_EQ(other.requests()[0].header("X-Requested-With"), "XMLHttpRequest");

  // Out of scope: refused with the hop's URL, and the hop is not requested.
  std::string outside = "http://localhost:" + port + "/text";
  auto refused = run(bridge_->fetch_send(fetch(get(server_.origin() + "/redirect?to=" + outside))));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "url not allowed on the configured scope: " + outside);
  EXPECT_EQ(server_.requests().size(), 4u);  // 2 same origin, 1 first hop of the cross one, this one
  EXPECT_EQ(bridge_->open_count(), 0u);
}

TEST_F(HttpBridgeTest, SeeOtherTurnsAPostIntoAGetAndRedirectCountsAreLimited) {
  FetchConfig post = get(server_.origin() + "/redirect?code=303&to=/text");
  post.method = "POST";
  post.data = "payload";
  post.headers = {{"Content-Type", "application/json"}};
  RequestId rid = fetch(post);
  send(rid);
  read_body(rid);
  // The last request the server saw is the hop to /text, since the redirect itself was the one
  // before it. The method changes to GET, so the body goes, and with it the header that described
  // it.
  auto hop = server_.requests().back();
  EXPECT_EQ(hop.method, "GET");
  EXPECT_EQ(hop.body, "");
  EXPECT_FALSE(hop.has_header("Content-Type"));

  // No redirections allowed: the 302 itself is the answer.
  FetchConfig none = get(server_.origin() + "/redirect?to=/text");
  none.max_redirections = 0;
  rid = fetch(none);
  auto head = send(rid);
  EXPECT_EQ(head.status, 302);
  EXPECT_THAT(head.headers, Contains(Pair(testing::StrCaseEq("location"), "/text")));
  bridge_->fetch_cancel(rid);

  // A loop ends at the limit.
  FetchConfig loop = get(server_.origin() + "/redirect?to=/redirect%3Fto%3D/redirect");
  loop.max_redirections = 1;
  auto looped = run(bridge_->fetch_send(fetch(loop)));
  ASSERT_FALSE(looped.has_value());
  EXPECT_EQ(looped.error(), "too many redirects");
}

TEST_F(HttpBridgeTest, TransportFailureAnswersTheClientsError) {
  // A port that is bound but not listening refuses connections, and nobody else can take it.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The port was left at 0 for bind, so the system picked a free one. getsockname reads it back in
  // network byte order, hence the ntohs.
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string gone = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  scope_ = scope_of({gone});
  auto head = run(bridge_->fetch_send(fetch(get(gone + "/text"))));
  ASSERT_FALSE(head.has_value());
  // The wording comes from the transport below the bridge, so the test asks only that there is
  // some.
  EXPECT_FALSE(head.error().empty());
  EXPECT_EQ(bridge_->open_count(), 0u);
  ::close(held);
}

TEST(FetchConfig, ReadsTheClientConfigAndRefusesWhatCouldAlterTheRequest) {
  auto full = desktop::parse_fetch_config(json{{"method", "PUT"},
                                               {"url", "https://api.example.com/x"},
                                               {"headers", json::array({json::array({"Accept", "a/b"})})},
                                               {"data", json::array({104, 105})},
                                               {"maxRedirections", 3},
                                               {"connectTimeout", nullptr},
                                               {"proxy", nullptr},
                                               {"danger", nullptr}});
  // The null entries for connectTimeout, proxy and danger are accepted, whereas the list of bad
  // configs below shows proxy and danger refused once they carry settings.
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->method, "PUT");
  EXPECT_THAT(full->headers, ElementsAre(Pair("Accept", "a/b")));
  // The data comes as an array of byte values: 104 and 105 are the letters h and i.
  EXPECT_EQ(full->data, "hi");
  EXPECT_EQ(full->max_redirections, 3u);

  auto minimal = desktop::parse_fetch_config(json{{"url", "https://api.example.com/"}, {"data", nullptr}});
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(minimal->method, "GET");
  // A null data means no body at all, which is kept apart from an empty one by the optional.
  EXPECT_FALSE(minimal->data.has_value());

  // Each entry breaks one rule: the config is an object with a string url, the method and header
  // names are valid HTTP tokens, header values hold no line breaks, headers are pairs in an array,
  // and data values fit in a byte, so 256 and -1 both fail.
  const json bad[] = {
      json::array(),
      json{{"method", "GET"}},
      json{{"url", 5}},
      json{{"url", "https://a/"}, {"method", "GET /x HTTP/1.1\r\nHost: evil"}},
      json{{"url", "https://a/"}, {"method", ""}},
      json{{"url", "https://a/"}, {"headers", json::array({json::array({"X Y", "v"})})}},
      json{{"url", "https://a/"}, {"headers", json::array({json::array({"X", "v\r\nEvil: 1"})})}},
      json{{"url", "https://a/"}, {"headers", json::array({json::array({"X"})})}},
      json{{"url", "https://a/"}, {"headers", json{{"X", "v"}}}},
      json{{"url", "https://a/"}, {"data", json::array({256})}},
      json{{"url", "https://a/"}, {"data", json::array({-1})}},
      json{{"url", "https://a/"}, {"danger", {{"acceptInvalidCerts", true}}}},
      json{{"url", "https://a/"}, {"proxy", {{"all", "http://p"}}}},
  };
  for (const auto& cfg : bad) {
    auto r = desktop::parse_fetch_config(cfg);
    EXPECT_FALSE(r.has_value()) << cfg;
    if (!r) {
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the prefix.
      EXPECT_EQ(r.error().rfind("invalid clientConfig: ", 0), 0u);
    }
  }
}

TEST(CanonicalReason, KnownAndUnknownCodes) {
  EXPECT_EQ(desktop::canonical_reason(200), "OK");
  EXPECT_EQ(desktop::canonical_reason(404), "Not Found");
  EXPECT_EQ(desktop::canonical_reason(503), "Service Unavailable");
  // A code without a standard phrase gives an empty string and not an error.
  EXPECT_EQ(desktop::canonical_reason(599), "");
}

}  // namespace
