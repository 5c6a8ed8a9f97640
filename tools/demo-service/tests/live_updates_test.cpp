// The live-update socket as a browser would use it, and the control paths that script it.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "demo_service/server.hpp"
#include "test_client.hpp"

namespace demo_service {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using nlohmann::json;

// One browser-like socket on "/ws", trusting the server's CA.
class LiveClient {
 public:
  // The layers are opened from the bottom up, because each handshake travels over the one below:
  // the TCP connection first, then TLS, then the WebSocket upgrade. A failure in any of them
  // throws and ends the test that is building the client.
  explicit LiveClient(const Server& server) : tls_(asio::ssl::context::tls_client), ws_(io_, tls_) {
    tls_.load_verify_file(server.ca_file().string());
    tls_.set_verify_mode(asio::ssl::verify_peer);
    asio::ip::tcp::resolver resolver(io_);
    // Reaches through the WebSocket and TLS layers to the plain TCP socket, which is the part that
    // connects.
    asio::connect(boost::beast::get_lowest_layer(ws_),
                  resolver.resolve("127.0.0.1", std::to_string(server.port())));
    ws_.next_layer().handshake(asio::ssl::stream_base::client);
    ws_.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");
    ws_.text(true);
  }

  // Returning means the message was written, not that the server has read it. Tests that depend on
  // it having been read send a ping afterwards and wait for the pong.
  void send(const std::string& text) { ws_.write(asio::buffer(text)); }

  // Blocks until a whole message has arrived and throws if the connection fails. The buffer is
  // emptied first because read() appends to what is already there.
  std::string next_message() {
    buffer_.consume(buffer_.size());
    ws_.read(buffer_);
    return boost::beast::buffers_to_string(buffer_.data());
  }

  // Reads like next_message() but hands back the error instead of throwing. An empty code means
  // that a message arrived.
  boost::system::error_code read_error() {
    boost::system::error_code ec;
    buffer_.consume(buffer_.size());
    ws_.read(buffer_, ec);
    return ec;
  }

  void close() { ws_.close(websocket::close_code::normal); }

 private:
  // The socket uses the io_context and the TLS context, so both must be declared before it:
  // members are built in this order and destroyed in reverse.
  asio::io_context io_;
  asio::ssl::context tls_;
  websocket::stream<asio::ssl::stream<asio::ip::tcp::socket>> ws_;
  boost::beast::flat_buffer buffer_;
};

// Takes the path without its "/_control/" prefix. A GET goes out with an empty body, other methods
// with the JSON body, which is an empty object by default.
json control(const Server& server, const std::string& method, const std::string& path,
             const json& body = json::object()) {
  const auto answer = testing::fetch(
      server.ca_file(), testing::Request{.method = method,
                                         .url = server.origin() + "/_control/" + path,
                                         .headers = {"X-Control-Token: " + server.control_token()},
                                         .body = method == "GET" ? std::string() : body.dump()});
  EXPECT_EQ(answer.status, 200) << path << ": " << answer.body;
  return json::parse(answer.body);
}

// For id 7 this is {"command":{"job":{"id":7}},"jwt":null}.
std::string job_subscription(std::int64_t id) {
  return json{{"command", {{"job", {{"id", id}}}}}, {"jwt", nullptr}}.dump();
}

TEST(LiveUpdates, TheSocketAnswersPingsAndCarriesWhatTheControlPathsSend) {
  Server server;
  LiveClient client(server);
  client.send("ping");
  EXPECT_EQ(client.next_message(), "pong");
  // Kept as raw text because the request log is compared with exactly these characters further
  // down.
  const std::string command = R"({"command":"badges","jwt":null})";
  client.send(command);
  client.send("ping");
  EXPECT_EQ(client.next_message(), "pong") << "so the command has been read as well";

  const json message = {{"command", {{"job", {{"data", {{"id", 7}}}}}}}};
  // The sessions figure in the answer is the number of sockets the message went to.
  EXPECT_EQ(control(server, "POST", "ws/send", {{"message", message}})["sessions"], 1);
  EXPECT_EQ(json::parse(client.next_message()), message);

  const auto logged = server.requests_to("/ws");
  ASSERT_EQ(logged.size(), 4u);  // the upgrade, then the three messages
  // Index 0 is the upgrade and index 1 the first ping, so index 2 is the command. Socket messages
  // are logged with WS as their method.
  EXPECT_EQ(logged[2].method, "WS");
  EXPECT_EQ(logged[2].body, command);
  client.close();
}

TEST(LiveUpdates, AJobMessageReachesTheSocketsSubscribedToTheItemAndIsKept) {
  Server server;
  server.add_item({.id = 7, .title = "Seven", .extra = {{"status_enum", "started"}, {"percent", 5}}});
  LiveClient subscribed(server);
  LiveClient other(server);
  subscribed.send(job_subscription(7));
  subscribed.send(R"({"command":"plex","jwt":"t"})");
  other.send(job_subscription(8));
  // Each pong shows that the server has read that socket's earlier messages, so both subscriptions
  // are in place before anything is sent to them.
  for (auto* client : {&subscribed, &other}) {
    client->send("ping");
    EXPECT_EQ(client->next_message(), "pong");
  }

  std::vector<json> sessions = control(server, "GET", "ws")["sessions"];
  ASSERT_EQ(sessions.size(), 2u);
  // Sorting by the text of the job list, "[7]" before "[8]", makes the checks independent of the
  // order in which the server lists its sockets.
  std::ranges::sort(sessions, {}, [](const json& s) { return s["jobs"].dump(); });
  EXPECT_EQ(sessions[0]["jobs"], json::array({7}));
  EXPECT_EQ(sessions[0]["commands"], json::array({"job", "plex"}));
  EXPECT_EQ(sessions[1]["jobs"], json::array({8}));

  const json data = {{"id", 7}, {"title", "Seven, delivered"}, {"status_enum", "completed"}, {"percent", 100}};
  EXPECT_EQ(control(server, "POST", "ws/job", {{"data", data}})["sessions"], 1);
  EXPECT_EQ(json::parse(subscribed.next_message()), (json{{"command", {{"job", {{"data", data}}}}}}));

  // Kept in a named value because the iterator found below points into it. The job message must
  // also have changed the stored item.
  const json catalog = control(server, "GET", "catalog");
  const auto item = std::ranges::find_if(catalog["items"], [](const json& i) { return i["id"] == 7; });
  ASSERT_NE(item, catalog["items"].end());
  EXPECT_EQ((*item)["title"], "Seven, delivered");
  EXPECT_EQ((*item)["extra"]["status_enum"], "completed");

  const json progress = {{"kind", "upload"}, {"job_id", 7}, {"status", "uploading"}, {"percent", 40}, {"moved", false}};
  // Upload progress goes to both sockets, although only one of them subscribed to item 7.
  EXPECT_EQ(control(server, "POST", "ws/plex_upload", {{"data", progress}})["sessions"], 2);
  const json plex_message = {{"command", {{"plex_upload", {{"data", progress}}}}}};
  // Messages arrive in order, so a job message wrongly sent to this socket would be read here
  // first.
  EXPECT_EQ(json::parse(other.next_message()), plex_message) << "the job message went to its subscriber only";
  EXPECT_EQ(json::parse(subscribed.next_message()), plex_message);
}

TEST(LiveUpdates, ASilentServerReadsPingsAndAnswersNone) {
  Server server;
  LiveClient client(server);
  control(server, "POST", "ws/silent", {{"silent", true}});
  client.send("ping");
  // Messages are read in order: once the marker is known, the silent ping has been read.
  client.send(R"({"command":"marker","jwt":null})");
  // Asks again until the marker shows up, at most 200 times. Silence must not be lifted earlier,
  // or the first ping might still be answered.
  for (int turn = 0; turn < 200; ++turn) {
    const json sessions = control(server, "GET", "ws")["sessions"];
    if (!sessions.empty() && sessions[0]["commands"] == json::array({"marker"})) break;
  }
  control(server, "POST", "ws/silent", {{"silent", false}});
  client.send("ping");
  // A message given as a JSON string is sent as its bare text, without quotes.
  control(server, "POST", "ws/send", {{"message", "after"}});
  EXPECT_EQ(client.next_message(), "pong");
  // Had both pings been answered, a second pong would be read here instead.
  EXPECT_EQ(client.next_message(), "after") << "the first ping was not answered";
  EXPECT_EQ(server.requests_to("/ws").size(), 4u);  // the upgrade, two pings and the marker
}

TEST(LiveUpdates, DroppingCutsTheConnectionWithoutAClosingHandshake) {
  Server server;
  LiveClient client(server);
  client.send("ping");
  EXPECT_EQ(client.next_message(), "pong");
  EXPECT_EQ(control(server, "POST", "ws/drop")["sessions"], 1);
  const auto ec = client.read_error();
  EXPECT_TRUE(ec);
  // Beast reports closed after a proper closing handshake, so any other error shows that the
  // connection was simply cut.
  EXPECT_NE(ec, websocket::error::closed);

  LiveClient again(server);
  again.send("ping");
  EXPECT_EQ(again.next_message(), "pong");
  // The dropped session must be gone from the list: one remains, not two.
  EXPECT_EQ(control(server, "GET", "ws")["sessions"].size(), 1u);
}

}  // namespace
}  // namespace demo_service
