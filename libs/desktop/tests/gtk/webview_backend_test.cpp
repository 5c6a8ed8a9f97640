// Drives the GTK backend with a real page: the bridge, the asset scheme and the loop.
#include "desktop/gtk/backend.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <brotli/encode.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/application.hpp"
#include "desktop/args.hpp"
#include "desktop/os_plugin.hpp"

namespace desktop {
namespace {

// The buffer starts at the worst-case size for the input. size goes in as the capacity and comes
// out as the number of bytes written, to which the vector is then cut.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// The script is a module because MAIN_JS uses await at its top level. The same text is also the
// expected answer for /jobs, a path without an asset.
constexpr std::string_view INDEX = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>t</title>
<script type="module" src="/assets/main.js"></script></head>
<body><div data-desktop-drag-region>drag</div><div id="app"></div></body></html>)";

// Runs in the page and gathers every observation in results, which the last line sends to the
// native side in one report command. A call that is expected to fail has its own try block, since
// an uncaught rejection would end the module before the report and leave the test to its timeout.
constexpr std::string_view MAIN_JS = R"JS(
const bridge = window.__DESKTOP__;
const results = { runtime: window.__DESKTOP_RUNTIME__ === true, os: window.__DESKTOP_OS__?.platform ?? null };
const until = async (test) => { while (!test()) await new Promise((r) => setTimeout(r, 10)); };
try { await bridge.invoke('nope'); } catch (error) { results.unknown = error; }
try { await bridge.invoke('plugin:window|set_title', { title: 'x' }); } catch (error) { results.refused = error; }
results.version = await bridge.invoke('plugin:app|version');
const events = [];
const unlisten = await bridge.listen('PING', (event) => events.push(event.payload));
const messages = [];
const channel = new bridge.Channel((message) => {
  messages.push(message);
  if (message === 2) throw new Error('a failing handler does not stop the channel');
});
results.streamed = await bridge.invoke('stream', { onEvent: channel });
// Events sent before the answer are in, in order, although a burst is delivered in batches.
results.eventsAtAnswer = events.slice();
await until(() => messages.length === 5 && events.length === 20);
results.messages = messages;
results.events = events;
await unlisten();
results.origin = location.origin;
results.jobs = await (await fetch('/jobs')).text();
results.escaped = await (await fetch('/assets/a%2541.js')).text();
for (const name of ['bytes', 'noBytes']) {
  const bytes = await bridge.invoke(name);
  results[name] = { view: bytes instanceof Uint8Array, values: Array.from(bytes) };
}
await bridge.invoke('report', results);
)JS";

TEST(WebViewBackend, PageTalksToTheNativeSideThroughTheBridge) {
  if (std::getenv("DISPLAY") == nullptr) FAIL() << "no display: the tests need one (scripts/test starts its own)";
  // The process id keeps runs at the same time apart, and the removal clears what an earlier run
  // with the same id may have left.
  auto home = std::filesystem::temp_directory_path() / ("desktop-webview-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);

  auto index = brotli(INDEX);
  auto main_js = brotli(MAIN_JS);
  auto percent_js = brotli("percent");
  auto letter_js = brotli("letter");
  Context context;
  context.config.product_name = "Sample";
  context.config.identifier = "org.example.webview-test";
  context.package.version = "4.5.6";
  // A request path is percent-decoded once: "%2541" names "%41", never "A".
  context.assets.files = {{"/index.html", index},
                          {"/assets/main.js", main_js},
                          {"/assets/a%41.js", percent_js},
                          {"/assets/aA.js", letter_js}};
  // Only these three plugin commands are allowed for the local page in window main.
  // plugin:window|set_title is left out on purpose of the list, so the page's call to it has to be
  // refused. The application's own commands, such as stream, get no entry here.
  PermissionEntry main_local{ExecutionContext::local, {}, {"main"}, {}, std::nullopt};
  for (const char* key : {"plugin:app|version", "plugin:event|listen", "plugin:event|unlisten"})
    context.permissions.allowed[key] = {main_local};

  // The command handler fills this through a reference, so it must outlive app->run().
  Json report;
  Builder builder;
  builder.plugin(std::make_unique<OsPlugin>());
  builder.setup([](const AppHandle& app) -> std::expected<void, std::string> {
    WindowConfig config;
    config.label = "main";
    config.title = "Sample";
    config.width = 900;
    config.height = 550;
    if (auto window = app.create_window(config); !window) return std::unexpected(window.error());
    // A page that never reports ends the test instead of hanging it.
    g_timeout_add_seconds(
        60, [](gpointer) -> gboolean { std::abort(); }, nullptr);
    return {};
  });
  // Returning true means that the command was taken care of, even if its argument was rejected.
  // The final false makes nope end as an unknown command.
  builder.invoke_handler([&report](CommandMessage& msg) {
    if (msg.name == "stream") {
      auto channel = arg_or_reject<Channel>(msg, "onEvent");
      if (!channel) return true;
      // The work goes on after the handler has returned, so the task holds its own copies of the
      // channel and the message. The order inside matters: all 20 events are emitted before the
      // answer, which is what eventsAtAnswer checks on the page.
      msg.app.spawn_task([channel = *channel, msg] {
        for (int i = 0; i < 5; ++i) (void)channel.send(i);
        channel.close();
        for (int i = 1; i <= 20; ++i) (void)msg.app.emit("PING", i);
        msg.responder.resolve("streamed");
      });
      return true;
    }
    if (msg.name == "bytes" || msg.name == "noBytes") {
      // For noBytes the vector stays empty, and the page must still receive a Uint8Array, of
      // length 0, and not null or some other value.
      std::vector<std::uint8_t> bytes;
      if (msg.name == "bytes") bytes = {0, 1, 34, 92, 127, 128, 200, 255};
      msg.responder.resolve(Json::binary(std::move(bytes)));
      return true;
    }
    if (msg.name == "report") {
      report = msg.args;
      msg.responder.resolve(nullptr);
      // Ends the loop, so that run() returns this 0 to the test. The answer to the page is given
      // first.
      msg.app.exit(0);
      return true;
    }
    return false;
  });
  builder.backend(gtk::make_backend()).args({"webview-test"});
  auto app = builder.build(std::move(context));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(app->run(), 0);

  EXPECT_EQ(report["runtime"], true);
  EXPECT_EQ(report["os"], "linux");
  EXPECT_EQ(report["unknown"], "Command nope not found");
  EXPECT_NE(report["refused"].get<std::string>().find("plugin:window|set_title"), std::string::npos);
  EXPECT_EQ(report["version"], "4.5.6");
  EXPECT_EQ(report["streamed"], "streamed");
  // The page's handler throws on message 2, so 3 and 4 in this list show that the channel goes on
  // after a failing handler.
  EXPECT_EQ(report["messages"], Json({0, 1, 2, 3, 4}));
  Json pings = Json::array();
  for (int i = 1; i <= 20; ++i) pings.push_back(i);
  EXPECT_EQ(report["events"], pings);
  EXPECT_EQ(report["eventsAtAnswer"], pings);
  EXPECT_EQ(report["origin"], "app://localhost");
  // No asset is named /jobs, so the index page is served in its place, which lets a page reload on
  // a route of its own.
  EXPECT_EQ(report["jobs"], std::string(INDEX));
  // The request for a%2541.js must find the file a%41.js. Decoding twice would give aA.js, whose
  // content is "letter".
  EXPECT_EQ(report["escaped"], "percent");
  // Bytes reach the page as bytes, every value of a byte and none at all.
  EXPECT_EQ(report["bytes"], Json({{"view", true}, {"values", {0, 1, 34, 92, 127, 128, 200, 255}}}));
  EXPECT_EQ(report["noBytes"], Json({{"view", true}, {"values", Json::array()}}));
  // The web engine's data belongs under XDG_DATA_HOME, in a folder named after the application's
  // identifier.
  EXPECT_TRUE(std::filesystem::is_directory(home / "org.example.webview-test" / "webview"));
  std::filesystem::remove_all(home);
}

// The web process inherits this process's environment, where the engine reads its options.
TEST(WebViewBackend, PagesRunWithoutTheOptimizingCompilersUnlessTheEnvironmentChooses) {
  ::unsetenv("JSC_useDFGJIT");
  (void)gtk::make_backend();
  // The backend supplies a default only when the variable is unset. The second half of the test
  // sets it to true and expects that make_backend leaves it alone.
  EXPECT_STREQ(std::getenv("JSC_useDFGJIT"), "false");
  ::setenv("JSC_useDFGJIT", "true", 1);
  (void)gtk::make_backend();
  EXPECT_STREQ(std::getenv("JSC_useDFGJIT"), "true");
  ::unsetenv("JSC_useDFGJIT");
}

}  // namespace
}  // namespace desktop
