// A request marked sensitive gets its queued body pieces wiped before their memory goes back:
// every block freed while such an answer is read in part and dropped is searched for the
// secret. This binary replaces the global operator new and delete to see those blocks, so it
// holds only this suite.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/http_client.hpp"
#include "runtime/runtime.hpp"
#include "runtime/testing/freed_memory_watch.hpp"
#include "scripted_http_server.hpp"

namespace runtime {
namespace {

constexpr std::string_view SECRET = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8";

using runtime::testing::FreedMemoryWatch;
using runtime::testing::ReceivedRequest;
using runtime::testing::ScriptedHttpServer;
using runtime::testing::ServerConnection;

// Reads one byte of the answer, so that the rest of the piece waits in the engine's queue, then
// drops the answer. Gives the number of freed blocks that still held the secret.
int freed_copies(const HttpClient& client, const std::string& url, bool sensitive) {
  FreedMemoryWatch::start(SECRET);
  bool read_one = block_on([&]() -> Task<bool> {
    HttpRequest request;
    request.url = url;
    request.sensitive = sensitive;
    auto response = co_await client.send(std::move(request));
    if (!response) co_return false;
    std::uint8_t first = 0;
    auto read = co_await response->read(std::span(&first, 1));
    co_return read.size == 1 && !read.error;
  }());
  FreedMemoryWatch::stop();
  EXPECT_TRUE(read_one);
  return FreedMemoryWatch::freed_with_secret();
}

TEST(SensitiveBody, QueuedPiecesOfASensitiveAnswerAreWipedBeforeTheyAreFreed) {
  std::string body;
  while (body.size() < 8000) body += SECRET;
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  ScriptedHttpServer server([&](const ReceivedRequest&, ServerConnection& c) {
    c.write(answer);
    c.wait_client_gone();
  });
  auto client = HttpClient::create({});
  ASSERT_TRUE(client.has_value());
  // Without the mark the queued piece goes back as it came; that shows what is looked for.
  EXPECT_GT(freed_copies(*client, server.url("/plain"), false), 0);
  EXPECT_EQ(freed_copies(*client, server.url("/grant"), true), 0);
}

}  // namespace
}  // namespace runtime
