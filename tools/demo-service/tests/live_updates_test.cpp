// The live-update socket as a browser would use it.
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

TEST(LiveUpdates, TheSocketAnswersPingsAndCarriesWhatTheControlPathsSend) {
  Server server;
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file(server.ca_file().string());
  tls.set_verify_mode(asio::ssl::verify_peer);
  websocket::stream<asio::ssl::stream<asio::ip::tcp::socket>> ws(io, tls);
  asio::ip::tcp::resolver resolver(io);
  asio::connect(boost::beast::get_lowest_layer(ws),
                resolver.resolve("127.0.0.1", std::to_string(server.port())));
  ws.next_layer().handshake(asio::ssl::stream_base::client);
  ws.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");

  boost::beast::flat_buffer buffer;
  const auto next_message = [&] {
    buffer.consume(buffer.size());
    ws.read(buffer);
    return boost::beast::buffers_to_string(buffer.data());
  };
  ws.text(true);
  ws.write(asio::buffer(std::string("ping")));
  EXPECT_EQ(next_message(), "pong");
  const std::string command = R"({"command":"badges","jwt":null})";
  ws.write(asio::buffer(command));
  ws.write(asio::buffer(std::string("ping")));
  EXPECT_EQ(next_message(), "pong") << "so the command has been read as well";

  const json message = {{"command", {{"job", {{"data", {{"id", 7}}}}}}}};
  const auto sent = testing::fetch(
      server.ca_file(),
      testing::Request{.method = "POST",
                       .url = server.origin() + "/_control/ws/send",
                       .headers = {"X-Control-Token: " + server.control_token()},
                       .body = json{{"message", message}}.dump()});
  EXPECT_EQ(json::parse(sent.body)["sessions"], 1);
  EXPECT_EQ(json::parse(next_message()), message);

  const auto logged = server.requests_to("/ws");
  ASSERT_EQ(logged.size(), 4u);  // the upgrade, then the three messages
  EXPECT_EQ(logged[2].method, "WS");
  EXPECT_EQ(logged[2].body, command);
  ws.close(websocket::close_code::normal);
}

}  // namespace
}  // namespace demo_service
