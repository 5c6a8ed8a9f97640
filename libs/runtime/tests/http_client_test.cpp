// The HTTP client against a scripted plain-HTTP server on loopback: the head, the streamed
// body and its back-pressure, decoding, redirects, time-outs, errors, and aborts at every wait.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/abort.hpp"
#include "runtime/clock.hpp"
#include "runtime/http_client.hpp"
#include "runtime/runtime.hpp"
#include "scripted_http_server.hpp"

namespace runtime {
namespace {

using namespace std::chrono_literals;
using runtime::testing::ReceivedRequest;
using runtime::testing::ScriptedHttpServer;
using runtime::testing::ServerConnection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A client that can't be created becomes an exception, which fails the test with the error's text,
// so callers can use the result without a check.
HttpClient make_client(HttpOptions options = {}) {
  auto client = HttpClient::create(std::move(options));
  if (!client) throw std::runtime_error(client.error().message);
  return std::move(*client);
}

// One struct serves both kinds of failure. If no head came, status stays 0 and only error is set;
// if the body failed, the head's fields are filled in and body stays empty.
struct Fetched {
  int status = 0;
  std::string reason;
  std::optional<std::uint64_t> length;
  std::string url;
  HttpHeaders headers;
  std::string body;
  std::optional<HttpError> error;  // of the request or of the body
};

// The client is taken by reference and must outlive the task, while the request is moved into the
// coroutine and needs no care from the caller.
Task<Fetched> fetch(const HttpClient& client, HttpRequest request) {
  Fetched out;
  auto response = co_await client.send(std::move(request));
  if (!response) {
    out.error = response.error();
    co_return out;
  }
  out.status = response->status();
  out.reason = response->reason();
  out.length = response->content_length();
  out.url = response->effective_url();
  out.headers = response->headers();
  // The limit is 1 MiB (1,048,576 bytes). The largest body fetched through here is 23 * 7919 =
  // 182,137 bytes, so no test comes near it.
  auto body = co_await response->read_all(1 << 20);
  if (body) {
    out.body = *body;
  } else {
    out.error = body.error();
  }
  co_return out;
}

std::string gzip_hello() {
  const unsigned char bytes[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03,
                                 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0xc8, 0x40, 0x27, 0x01,
                                 0xe3, 0x51, 0x3d, 0x8d, 0x17, 0x00, 0x00, 0x00};
  // The size is passed explicitly because the data contains zero bytes, at which a string built
  // from the pointer alone would stop.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(HttpClient, HeadAndBodyOfAPlainAnswer) {
  ScriptedHttpServer server([](const ReceivedRequest&, ServerConnection& c) {
    // The same header comes twice, in different case and with another header between, so the
    // checks below cover lookup without regard to case, the first value for get(), and both values
    // in order for get_all().
    c.write("HTTP/1.1 203 Not Quite\r\nX-Twice: a\r\nContent-Length: 11\r\nx-twice: b\r\n\r\nhello world");
  });
  auto client = make_client({.user_agent = "Kelvoran-test/1"});
  auto got = block_on(fetch(client, {.url = server.url("/file?x=1"),
                                     .headers = {{"X-Custom", "yes"}, {"Range", "bytes=0-"}}}));
  ASSERT_FALSE(got.error) << got.error->message;
  EXPECT_EQ(got.status, 203);
  EXPECT_EQ(got.reason, "Not Quite");
  EXPECT_EQ(got.headers.get("X-TWICE"), "a");
  EXPECT_THAT(got.headers.get_all("x-twice"), ElementsAre("a", "b"));
  EXPECT_FALSE(got.headers.get("missing"));
  EXPECT_EQ(got.length, 11u);
  EXPECT_EQ(got.url, server.url("/file?x=1"));
  EXPECT_EQ(got.body, "hello world");

  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/file?x=1");
  EXPECT_EQ(seen.header("x-custom"), "yes");
  EXPECT_EQ(seen.header("range"), "bytes=0-");
  EXPECT_EQ(seen.header("user-agent"), "Kelvoran-test/1");
  // No accept_encoding was given in this request, so what the server saw is the client's default
  // list.
  for (const char* coding : {"gzip", "deflate", "br", "zstd"})
    EXPECT_THAT(seen.header("accept-encoding"), HasSubstr(coding));
}

TEST(HttpClient, PostsItsBodyWithTheGivenTypeAndEncoding) {
  ScriptedHttpServer server([](const ReceivedRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  auto client = make_client();
  auto got = block_on(fetch(client, {.method = "POST",
                                     .url = server.url("/api"),
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = R"({"a":1})",
                                     .accept_encoding = "identity"}));
  ASSERT_FALSE(got.error);
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, R"({"a":1})");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("accept-encoding"), "identity");
  // An Expect header would ask the server for an interim answer before the body is sent, and this
  // scripted server writes only the final one.
  EXPECT_FALSE(seen.has_header("expect"));

  // Without a type of its own a body goes without one (not as a form).
  (void)block_on(fetch(client, {.method = "PUT", .url = server.url("/api"), .body = "x"}));
  auto put = server.requests().at(1);
  EXPECT_EQ(put.method, "PUT");
  EXPECT_FALSE(put.has_header("content-type"));
}

TEST(HttpClient, DecodedBodyHasNoExactLength) {
  ScriptedHttpServer server([](const ReceivedRequest&, ServerConnection& c) {
    auto body = gzip_hello();
    c.write("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
  });
  auto client = make_client();
  auto got = block_on(fetch(client, {.url = server.url("/")}));
  ASSERT_FALSE(got.error);
  EXPECT_EQ(got.body, "hello hello hello hello");
  // Content-Length counts the encoded bytes, 28 here, while the reader gets 23 characters. Passing
  // 28 on as the length would mislead a caller that sizes a buffer or shows progress by it, so no
  // length is reported.
  EXPECT_FALSE(got.length);
}

TEST(HttpClient, RedirectPolicy) {
  ScriptedHttpServer server([](const ReceivedRequest& r, ServerConnection& c) {
    if (r.target == "/from") {
      // The redirect has a body of its own, of the same length as the final one but with other
      // text, so the body checks tell which of the two answers reached the caller.
      c.write("HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 4\r\n\r\nmove");
    } else {
      c.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere");
    }
  });
  auto following = make_client();
  auto followed = block_on(fetch(following, {.url = server.url("/from")}));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "here");
  // The Location above is only a path. The effective URL is the full address it resolves to, not
  // the one that was asked for.
  EXPECT_EQ(followed.url, server.url("/to"));

  auto staying = make_client({.redirects = Redirects::none});
  auto stayed = block_on(fetch(staying, {.url = server.url("/from")}));
  EXPECT_EQ(stayed.status, 302);
  EXPECT_EQ(stayed.headers.get("location"), "/to");
  EXPECT_EQ(stayed.body, "move");
}

TEST(HttpClient, FailuresAreValuesWithoutTheUrl) {
  int closed_port;
  {
    // The server lives just long enough to be given a port. Once it is destroyed at the end of the
    // block nothing listens there, and connecting to that port is refused.
    ScriptedHttpServer gone([](const ReceivedRequest&, ServerConnection&) {});
    closed_port = gone.port();
  }
  auto client = make_client({.connect_timeout = 2s});
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/secret-path?token=abc";
  auto refused = block_on(fetch(client, {.url = url}));
  ASSERT_TRUE(refused.error);
  EXPECT_FALSE(refused.error->message.empty());
  // An error message can end up in a log or on a screen, and the path and query may carry a token,
  // so neither may appear in it.
  EXPECT_THAT(refused.error->message, Not(HasSubstr("secret-path")));
  EXPECT_FALSE(refused.error->timed_out);

  // A URL that can't be parsed and a scheme that isn't supported also come back as errors in the
  // result; send() doesn't throw for them.
  auto malformed = block_on(fetch(client, {.url = "ht!tp://"}));
  ASSERT_TRUE(malformed.error);
  auto unsupported = block_on(fetch(client, {.url = "ftp://127.0.0.1/x"}));
  ASSERT_TRUE(unsupported.error);
  auto injected = block_on(fetch(client, {.url = url, .headers = {{"X", "a\r\nEvil: 1"}}}));
  ASSERT_TRUE(injected.error);
}

TEST(HttpClient, TotalTimeOutCoversTheHeadAndTheBody) {
  ScriptedHttpServer server([](const ReceivedRequest& r, ServerConnection& c) {
    // For /slow-head nothing is written at all, so the time runs out while send() waits. For
    // /slow-body the head and 4 of 100 bytes arrive, so it runs out inside read_all().
    if (r.target == "/slow-body") c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
    c.wait_client_gone();
    c.close_after();
  });
  auto client = make_client();
  auto head = block_on(fetch(client, {.url = server.url("/slow-head"), .timeout = 200ms}));
  ASSERT_TRUE(head.error);
  EXPECT_TRUE(head.error->timed_out);
  EXPECT_EQ(head.status, 0);

  auto body = block_on(fetch(client, {.url = server.url("/slow-body"), .timeout = 200ms}));
  // The head had arrived before the time ran out, so its status is kept beside the error. This is
  // how a caller can tell the two time-outs apart.
  EXPECT_EQ(body.status, 200);
  ASSERT_TRUE(body.error);
  EXPECT_TRUE(body.error->timed_out);
}

TEST(HttpClient, ReadFillsTheCallersBufferUntilTheBodyEnds) {
  ScriptedHttpServer server([](const ReceivedRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    for (int i = 0; i < 10; ++i) {
      c.write(std::string(10, static_cast<char>('a' + i)));
      std::this_thread::sleep_for(1ms);
    }
  });
  auto client = make_client();
  auto sizes = block_on([](const HttpClient& c, std::string url) -> Task<std::vector<std::size_t>> {
    HttpRequest request{.url = url};
    auto response = co_await c.send(std::move(request));
    std::vector<std::size_t> out;
    // The body comes in ten pieces of 10 bytes and the buffer holds six of them. The first read
    // must therefore gather several pieces before it returns 60, the second gets the remaining 40,
    // and the third returns 0, which marks the end.
    std::vector<std::uint8_t> buffer(60);
    for (int i = 0; i < 3; ++i) {
      auto got = co_await response->read(buffer);
      // Inside a coroutine only the EXPECT macros can be used: the ASSERT ones contain a plain
      // return, which a coroutine doesn't allow.
      EXPECT_FALSE(got.error);
      if (i == 0) {
        // Index 59 is the last byte of the sixth piece, the one written with i = 5, so an 'f'
        // there shows that the buffer was filled to its end and in order.
        EXPECT_EQ(buffer[59], 'f');
      }
      out.push_back(got.size);
    }
    co_return out;
  }(client, server.url("/")));
  EXPECT_THAT(sizes, ElementsAre(60u, 40u, 0u));
}

TEST(HttpClient, SlowReaderPausesTheTransfer) {
  constexpr std::size_t TOTAL = 512u << 20;
  std::atomic<std::size_t> written{0};
  ScriptedHttpServer server([&](const ReceivedRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(TOTAL) + "\r\n\r\n");
    std::string block(1 << 16, 'x');
    // 512 MiB is exactly 8192 blocks of 64 KiB, so the loop ends on the announced length with no
    // partial block.
    for (std::size_t sent = 0; sent < TOTAL; sent += block.size()) {
      if (!c.write(block)) return;
      // The count moves only after write() has returned, so it stands still as soon as the server
      // blocks on a connection that nobody drains.
      written = sent + block.size();
    }
  });
  auto client = make_client();
  auto total = block_on([](const HttpClient& c, std::string url,
                           std::atomic<std::size_t>& w) -> Task<std::size_t> {
    HttpRequest request{.url = url};
    auto response = co_await c.send(std::move(request));
    std::size_t received = 0;
    auto first = co_await response->next_chunk();
    received += (*first)->size();
    // The reader stops; the server must come to a halt long before the end.
    std::size_t before;
    // Two equal readings 50 ms apart are taken to mean that the server is blocked. If the client
    // went on taking data in, the loop would end only near the full size, and the check against 64
    // MiB, an eighth of the total, would fail.
    do {
      before = w.load();
      co_await steady_clock().sleep(50ms);
    } while (w.load() != before);
    EXPECT_LT(before, 64u << 20);
    for (;;) {
      auto chunk = co_await response->next_chunk();
      // An error and the normal end both leave the loop here. They are told apart by the byte
      // count: a transfer that broke off would return less than TOTAL.
      if (!chunk || !*chunk) break;
      received += (*chunk)->size();
    }
    co_return received;
  }(client, server.url("/big"), written));
  EXPECT_EQ(total, TOTAL);
}

// A sink that keeps what it is given; it may refuse from a given piece on.
struct CollectingSink {
  // The sink is called from the runtime's side while the test thread asks for call_count(), so the
  // fields both use are guarded.
  std::mutex mutex;
  std::string bytes;
  int calls = 0;
  // A negative value means that no piece is refused.
  int refuse_from_call = -1;
  // The returned function holds a pointer to this object, so the object must stay where it is and
  // outlive each transfer that uses the sink.
  BodySink sink() {
    return [this](std::span<const std::uint8_t> piece) -> std::error_code {
      std::lock_guard lock(mutex);
      ++calls;
      // The call is counted before it is refused, and the refused bytes are not kept. With
      // refuse_from_call = 3, two pieces are stored and calls ends at 3.
      if (refuse_from_call >= 0 && calls >= refuse_from_call) return std::make_error_code(std::errc::no_space_on_device);
      bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      return {};
    };
  }
  int call_count() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

TEST(HttpClient, DrainToHandsTheWholeBodyInOrderBeginningWithWhatCameBefore) {
  ScriptedHttpServer server([](const ReceivedRequest& r, ServerConnection& c) {
    const bool cut = r.target == "/cut";
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n");
    c.write(std::string(100000, 'a'));  // in before the reader asks for the body
    std::this_thread::sleep_for(100ms);
    c.write(std::string(100000, 'b'));
    if (cut) {
      // Closing after 200,000 of the announced 300,000 bytes makes the body end early, which the
      // client can notice only by comparing with Content-Length.
      c.close_after();
      return;
    }
    c.write(std::string(100000, 'c'));
  });
  auto client = make_client();
  for (const bool cut : {false, true}) {
    CollectingSink collected;
    const BodySink sink = collected.sink();
    auto drained = block_on([](const HttpClient& c, std::string url, const BodySink& s) -> Task<BodyDrained> {
      HttpRequest request{.url = url};
      auto response = co_await c.send(std::move(request));
      // The first 100,000 bytes arrive during this sleep, before any sink exists, and have to be
      // held by the response. The next ones are written about 100 ms after the first, when
      // drain_to() is normally already running, so both ways into the sink are used.
      co_await steady_clock().sleep(50ms);
      co_return co_await response->drain_to(s);
    }(client, server.url(cut ? "/cut" : "/whole"), sink));
    SCOPED_TRACE(cut ? "cut short" : "whole");
    EXPECT_FALSE(drained.sink_error);
    // A body cut short is reported in error and not in sink_error, and the bytes that did arrive
    // are still handed over and counted.
    EXPECT_EQ(drained.error.has_value(), cut);
    EXPECT_EQ(drained.bytes, cut ? 200000u : 300000u);
    EXPECT_EQ(collected.bytes, std::string(100000, 'a') + std::string(100000, 'b') +
                                   (cut ? std::string() : std::string(100000, 'c')));
  }
}

TEST(HttpClient, ARefusingSinkEndsTheTransferWithItsErrorAndHearsNothingMore) {
  std::atomic<bool> client_gone{false};
  ScriptedHttpServer server([&](const ReceivedRequest&, ServerConnection& c) {
    // The length is 4096 blocks of 64 KiB, far more than is sent before the third call, so the
    // transfer can't finish by itself before the sink refuses.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\n\r\n");
    const std::string block(1 << 16, 'x');
    for (int i = 0; i < 4096; ++i)
      if (!c.write(block)) break;
    client_gone = c.wait_client_gone();
  });
  auto client = make_client();
  CollectingSink collected;
  collected.refuse_from_call = 3;
  const BodySink sink = collected.sink();
  auto drained = block_on([](const HttpClient& c, std::string url, const BodySink& s) -> Task<BodyDrained> {
    HttpRequest request{.url = url};
    auto response = co_await c.send(std::move(request));
    co_return co_await response->drain_to(s);
  }(client, server.url("/"), sink));
  EXPECT_EQ(drained.sink_error, std::make_error_code(std::errc::no_space_on_device));
  EXPECT_FALSE(drained.error);
  // Only accepted bytes count: the refused third piece is missing from both numbers.
  EXPECT_EQ(drained.bytes, collected.bytes.size());
  EXPECT_EQ(collected.call_count(), 3);
  // The server learns of the closed connection on its own thread, so the test polls for up to
  // about ten seconds. The call count is then checked once more, to show that no piece came
  // between the refusal and the close.
  for (int i = 0; i < 1000 && !client_gone; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(client_gone);
  EXPECT_EQ(collected.call_count(), 3);
}

// A sink pauses the body and, once resumed, refuses the piece that comes again: its disk filled
// meanwhile. curl hands that piece over inside the resume itself and leaves the transfer idle
// when it is refused there, so the engine must end the transfer then.
TEST(HttpClient, APieceRefusedWhenItComesAgainAfterAPauseEndsTheDrain) {
  std::promise<void> first_taken;
  ScriptedHttpServer server([&](const ReceivedRequest&, ServerConnection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'a'));
    // The second piece reaches the sink itself, not the queue of what came before drain_to.
    first_taken.get_future().wait();
    c.write(std::string(1000, 'b'));
    c.wait_client_gone();
  });
  auto client = make_client();
  std::size_t taken = 0;
  std::promise<void> paused;
  bool was_paused = false;
  int refused = 0;
  const BodySink sink = [&](std::span<const std::uint8_t> piece) -> std::error_code {
    // The first 1000 bytes may come in several pieces, so they are added up and the promise is set
    // on the one that completes them; setting it twice would throw. No piece mixes both letters,
    // because the server holds the 'b' bytes back until then.
    if (piece.front() == 'a') {
      taken += piece.size();
      if (taken == 1000) first_taken.set_value();
      return {};
    }
    if (!was_paused) {
      was_paused = true;
      paused.set_value();
      // This error code is a request, not a failure: the transfer is held and the same piece is
      // offered again after resume_body().
      return body_paused();
    }
    ++refused;
    return std::make_error_code(std::errc::no_space_on_device);
  };
  // The response lives inside the coroutine, but resume_body() has to be called from the test
  // thread while the task is suspended in drain_to(). The promise carries its address out, and
  // that address is good only as long as the coroutine is running.
  std::promise<HttpResponse*> response_at;
  auto drained = spawn(
      [](const HttpClient& c, std::string url, const BodySink& s,
         std::promise<HttpResponse*>& at) -> Task<BodyDrained> {
        HttpRequest request{.url = url};
        auto response = co_await c.send(std::move(request));
        if (!response) {
          // Without this the test thread would wait forever for an address; a null pointer lets it
          // fail at once.
          at.set_value(nullptr);
          co_return BodyDrained{};
        }
        at.set_value(&*response);
        co_return co_await response->drain_to(s);
      }(client, server.url("/"), sink, response_at),
      boost::asio::use_future);
  HttpResponse* const response = response_at.get_future().get();
  ASSERT_NE(response, nullptr);
  // Resuming has to wait until the sink has asked for the pause, otherwise there would be nothing
  // to resume.
  paused.get_future().wait();
  response->resume_body();
  // If the refusal inside the resume were lost, the transfer would stay idle and this get() would
  // hang. That the engine ended the drain is shown by its returning at all.
  const BodyDrained ended = drained.get();
  EXPECT_EQ(ended.sink_error, std::make_error_code(std::errc::no_space_on_device));
  EXPECT_FALSE(ended.error);
  // Only the 'a' bytes were accepted. The 'b' piece was offered twice, paused once and refused
  // once, and counts neither time.
  EXPECT_EQ(ended.bytes, 1000u);
  EXPECT_EQ(refused, 1);
}

TEST(HttpClient, AnAbortedDrainEndsAtOnceAndTheSinkIsNeverCalledAfterIt) {
  std::atomic<bool> aborted{false};
  ScriptedHttpServer server([&](const ReceivedRequest&, ServerConnection& c) {
    // The server writes at most 20,000 * 16,384 = 327,680,000 bytes of the announced
    // 1,000,000,000, so the body can't be complete and a true result can't come from a finished
    // transfer.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n");
    const std::string block(1 << 14, 'x');
    // Bytes keep coming before, during and after the abort.
    for (int i = 0; i < 20000; ++i) {
      if (!c.write(block)) break;
      // Slowing down after the abort spreads the remaining writes over time, so data is still on
      // its way while the client lets go of the connection.
      if (aborted) std::this_thread::sleep_for(100us);
    }
  });
  auto client = make_client();
  CollectingSink collected;
  const BodySink sink = collected.sink();
  auto [handle, registration] = make_abort_pair();
  auto done = spawn(
      [](const HttpClient& c, std::string url, const BodySink& s, AbortRegistration r) -> Task<bool> {
        auto work = [](const HttpClient& cl, std::string u, const BodySink& sk) -> Task<void> {
          HttpRequest request{.url = u};
          auto response = co_await cl.send(std::move(request));
          (void)co_await response->drain_to(sk);
        };
        auto outcome = co_await abortable(std::move(r), work(c, url, s));
        co_return outcome.has_value();
      }(client, server.url("/"), sink, std::move(registration)),
      boost::asio::use_future);
  while (collected.call_count() < 10) std::this_thread::sleep_for(1ms);
  handle.abort();
  aborted = true;
  EXPECT_FALSE(done.get());
  // The count is taken once the task has ended. From then on the sink belongs to the caller alone,
  // who may destroy it, so even a single late call would be an error, and 200 ms are left for one
  // to show.
  const int calls_at_end = collected.call_count();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(collected.call_count(), calls_at_end);
}

// The stage says where the abort finds the client: in send(), with no answer yet, or in read(),
// with 4 of 1000 bytes received.
enum class Stage { head, body };

class HttpAbort : public ::testing::TestWithParam<Stage> {};

TEST_P(HttpAbort, EndsAtOnceAndDropsTheConnection) {
  std::atomic<bool> waiting{false};
  std::atomic<bool> client_gone{false};
  ScriptedHttpServer server([&](const ReceivedRequest&, ServerConnection& c) {
    if (GetParam() == Stage::body) c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nsome");
    waiting = true;
    client_gone = c.wait_client_gone();
    c.close_after();
  });
  auto client = make_client();
  auto [handle, registration] = make_abort_pair();
  auto done = spawn(
      [](const HttpClient& c, std::string url, AbortRegistration r) -> Task<bool> {
        auto work = [](const HttpClient& cl, std::string u) -> Task<void> {
          HttpRequest request{.url = u};
          auto response = co_await cl.send(std::move(request));
          // The buffer is as large as the whole body, so the 4 bytes sent can't satisfy the read
          // and it stays waiting.
          std::vector<std::uint8_t> buffer(1000);
          (void)co_await response->read(buffer);
        };
        auto outcome = co_await abortable(std::move(r), work(c, url));
        co_return outcome.has_value();
      }(client, server.url("/"), std::move(registration)),
      boost::asio::use_future);
  while (!waiting) std::this_thread::sleep_for(1ms);
  // The flag is set by the server, which knows only that the request arrived. The pause gives the
  // client time to take in the head and reach its wait in read().
  std::this_thread::sleep_for(20ms);
  handle.abort();
  EXPECT_FALSE(done.get());
  // The server's wait ends because the connection was closed, not by its own limit.
  for (int i = 0; i < 1000 && !client_gone; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(client_gone);
}

INSTANTIATE_TEST_SUITE_P(Stages, HttpAbort, ::testing::Values(Stage::head, Stage::body));

TEST(HttpClient, ManyTasksShareOneClient) {
  ScriptedHttpServer server([](const ReceivedRequest& r, ServerConnection& c) {
    // The path is the wanted size: "/7919" gives 7919 bytes, and "/0" an empty body with
    // Content-Length 0.
    std::string body(std::stoul(r.target.substr(1)), 'z');
    c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  });
  auto client = make_client();
  std::vector<std::future<Fetched>> results;
  for (int i = 0; i < 24; ++i)
    results.push_back(spawn(fetch(client, {.url = server.url("/" + std::to_string(i * 7919))}),
                            boost::asio::use_future));
  // All 24 sizes differ, from 0 to 182,137, so an answer handed to the wrong task shows up as a
  // wrong size. The futures are read in starting order, whichever transfer ends first.
  for (int i = 0; i < 24; ++i) {
    auto got = results[static_cast<std::size_t>(i)].get();
    ASSERT_FALSE(got.error);
    EXPECT_EQ(got.body.size(), static_cast<std::size_t>(i * 7919));
  }
}

}  // namespace
}  // namespace runtime
