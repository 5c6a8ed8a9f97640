/*
 * Drives the HTTP plugin's commands through a fake application against a scripted loopback server.
 * Each test starts the server first, because its port is part of the one origin the scope allows,
 * and then builds the application from builder and context. A request goes from fetch, which
 * returns an id, to fetch_send, which returns the head and the id for reading the body, to
 * repeated fetch_read_body calls. The server's own record shows what was really sent.
 */
#include "desktop/http_plugin.hpp"

#include <gtest/gtest.h>

#include "desktop/testing/fake_backend.hpp"
#include "http_test_server.hpp"

namespace desktop {
namespace {

using testing::FakeApp;

constexpr const char* COMMANDS[] = {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"};

// The five commands allowed for window "main", each with its own copy of the URL scope.
Context http_context(const std::string& allowed_origin) {
  Context context;
  context.config.product_name = "Sample";
  context.config.identifier = "org.example.http";
  std::uint64_t scope_id = 1;
  for (const char* command : COMMANDS) {
    // scope_id ties this entry to the record stored under the same id below; the ids run from 1 to
    // 5, so no two commands share a record.
    PermissionEntry entry{ExecutionContext::local, {}, {"main"}, {}, scope_id};
    context.permissions.allowed[std::string("plugin:http|") + command] = {entry};
    context.permissions.command_scopes[scope_id] = ScopeRecord{{Json{{"url", allowed_origin}}}, {}};
    ++scope_id;
  }
  return context;
}

Builder http_builder() {
  Builder builder;
  builder.plugin(std::make_unique<HttpPlugin>());
  return builder;
}

// Two pieces make the server send a chunked body, so the reader has to join "[1," and "2]";
// another target gets a 404 with an empty body.
test_http::Reply answer(const test_http::Request& r) {
  if (r.target == "/api/items") return {200, "", {{"Content-Type", "application/json"}}, {"[1,", "2]"}};
  return {404, "", {}, {}};
}

TEST(HttpPlugin, ARequestRunsThroughTheFiveCommandsAsThePageCallsThem) {
  test_http::Server server{answer};
  FakeApp app(http_builder(), http_context(server.origin()));

  // Headers travel as an array of name and value pairs and the body as byte values: 123 and 125
  // are "{}", which the server must have received.
  Json config = {{"method", "POST"},
                 {"url", server.origin() + "/api/items"},
                 {"headers", Json::array({Json::array({"X-Requested-With", "XMLHttpRequest"})})},
                 {"data", Json::array({123, 125})}};
  Reply rid = app.invoke("plugin:http|fetch", {{"clientConfig", config}});
  ASSERT_TRUE(rid.ok) << rid.value;
  ASSERT_TRUE(rid.value.is_number_unsigned());

  Reply head = app.invoke("plugin:http|fetch_send", {{"rid", rid.value}});
  ASSERT_TRUE(head.ok) << head.value;
  EXPECT_EQ(head.value["status"], 200);
  EXPECT_EQ(head.value["statusText"], "OK");
  EXPECT_EQ(head.value["url"], server.origin() + "/api/items");
  bool has_type = false;
  for (const auto& h : head.value["headers"]) has_type |= h[0] == "Content-Type" && h[1] == "application/json";
  EXPECT_TRUE(has_type) << head.value["headers"];

  std::string body;
  // The last byte of each piece is a marker: 1 ends the body, otherwise the bytes before it are
  // data. The result does not depend on where the pieces are cut.
  for (;;) {
    Reply piece = app.invoke("plugin:http|fetch_read_body", {{"rid", head.value["rid"]}});
    ASSERT_TRUE(piece.ok) << piece.value;
    ASSERT_TRUE(piece.value.is_binary() && !piece.value.get_binary().empty()) << piece.value;
    const auto& bytes = piece.value.get_binary();
    if (bytes.back() == 1) break;
    body.append(bytes.begin(), bytes.end() - 1);
  }
  EXPECT_EQ(body, "[1,2]");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, "{}");
  EXPECT_EQ(server.requests()[0].header("X-Requested-With"), "XMLHttpRequest");

  EXPECT_TRUE(app.invoke("plugin:http|fetch_cancel", {{"rid", rid.value}}).ok) << "cancelling a finished request is fine";
  EXPECT_TRUE(app.invoke("plugin:http|fetch_cancel_body", {{"rid", rid.value}}).ok);
}

TEST(HttpPlugin, OutOfScopeAndMalformedCallsAreRefusedAndSendNothing) {
  test_http::Server server{answer};
  FakeApp app(http_builder(), http_context(server.origin()));

  std::string elsewhere = "https://elsewhere.example/api/items";
  Reply refused = app.invoke("plugin:http|fetch", {{"clientConfig", {{"method", "GET"}, {"url", elsewhere}}}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "url not allowed on the configured scope: " + elsewhere);

  Reply missing = app.invoke("plugin:http|fetch", Json::object());
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.value.get<std::string>().find("clientConfig"), std::string::npos) << missing.value;

  // The URL is in scope here, so the scope is no reason to refuse. Written out unchanged, the line
  // break in the value would start a second header "B: c".
  Reply injected = app.invoke("plugin:http|fetch", {{"clientConfig",
                                                      {{"url", server.origin() + "/api/items"},
                                                       {"headers", Json::array({Json::array({"X", "a\r\nB: c"})})}}}});
  EXPECT_FALSE(injected.ok);

  Reply bad_rid = app.invoke("plugin:http|fetch_send", {{"rid", "seven"}});
  ASSERT_FALSE(bad_rid.ok);
  EXPECT_NE(bad_rid.value.get<std::string>().find("rid"), std::string::npos) << bad_rid.value;

  Reply unknown = app.invoke("plugin:http|fetch_send", {{"rid", 999}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpPlugin, WithoutAScopeNothingIsAllowed) {
  test_http::Server server{answer};
  Context context = http_context(server.origin());
  // The permission entries stay, so the command is still granted; only its scope goes, and the
  // expected message shows that the URL check is what refuses.
  context.permissions.command_scopes.clear();
  // entries[0] exists because http_context gives each command exactly one entry.
  for (auto& [key, entries] : context.permissions.allowed) entries[0].scope_id.reset();
  FakeApp app(http_builder(), std::move(context));
  Reply refused = app.invoke("plugin:http|fetch", {{"clientConfig", {{"url", server.origin() + "/api/items"}}}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "url not allowed on the configured scope: " + server.origin() + "/api/items");
}

}  // namespace
}  // namespace desktop
