/*
 * Tests the framework through FakeApp, which runs a built application on its own thread against a
 * simulated desktop. The tests start an app, act on it through invoke(), an AppHandle or simulated
 * user actions, and check replies, exit codes and the backend's records. Started is declared ahead
 * of the app so that it outlives the loop that writes to it. Where delivery is asynchronous, an
 * empty run_on_main() waits for the loop before the records are read.
 */
#include "desktop/application.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "desktop/args.hpp"
#include "desktop/channel.hpp"
#include "desktop/testing/fake_backend.hpp"

namespace desktop {
namespace {

using testing::FakeApp;

Context sample_context() {
  Context context;
  context.config.product_name = "Sample";
  context.config.identifier = "org.example.sample";
  context.package.name = "Sample";
  context.package.version = "1.2.3";
  PermissionEntry main_local{ExecutionContext::local, {}, {"main"}, {}, std::nullopt};
  // is_visible and echo|missing are permitted although nothing answers them, which lets a test
  // tell an unavailable command from a refused one.
  for (const char* key : {"plugin:app|version", "plugin:app|name", "plugin:event|listen", "plugin:event|unlisten",
                          "plugin:window|start_dragging", "plugin:window|is_visible", "plugin:echo|say",
                          "plugin:echo|missing"})
    context.permissions.allowed[key] = {main_local};
  return context;
}

WindowConfig main_window(bool visible = true) {
  WindowConfig config;
  config.label = "main";
  config.title = "Sample";
  config.width = 900;
  config.height = 550;
  config.visible = visible;
  return config;
}

// Atomic because the handler and the task write these on other threads than the test that reads
// them.
struct Started {
  std::atomic<bool> at_once_on_main{false};
  std::atomic<bool> task_off_main{false};
};

// A small application of the kind the framework serves: one at-once command, one task command.
Builder sample_builder(Started& started) {
  Builder builder;
  builder.setup([](const AppHandle& app) -> std::expected<void, std::string> {
    app.manage(std::string("base"));
    auto window = app.create_window(main_window());
    if (!window) return std::unexpected(window.error());
    return {};
  });
  builder.invoke_handler([&started](CommandMessage& msg) {
    if (msg.name == "base") {
      started.at_once_on_main = msg.app.is_main_thread();
      msg.responder.resolve(msg.app.state<std::string>());
      return true;
    }
    if (msg.name == "set") {
      // On a missing or wrong argument the helper has already rejected the call, so the handler
      // still returns true: the command was known.
      auto on = arg_or_reject<bool>(msg, "on");
      if (!on) return true;
      msg.responder.resolve(Json{{"on", *on}});
      return true;
    }
    if (msg.name == "slow") {
      // The task may run after the handler has returned, so it takes msg by copy; started is held
      // by reference and must outlive the app.
      msg.app.spawn_task([&started, msg]() {
        started.task_off_main = !msg.app.is_main_thread();
        auto visible = msg.app.get_window("main")->is_visible();
        msg.responder.resolve(visible.value_or(false));
      });
      return true;
    }
    if (msg.name == "forget") {
      // The responder dies with the task without having answered, which must turn into an error
      // reply rather than an endless wait.
      msg.app.spawn_task([responder = msg.responder] {});
      return true;
    }
    return false;
  });
  return builder;
}

TEST(Dispatch, OwnCommandsAnswerAtOnceOrFromTasks) {
  Started started;
  FakeApp app(sample_builder(started), sample_context());
  auto base = app.invoke("base");
  EXPECT_TRUE(base.ok);
  EXPECT_EQ(base.value, "base");
  EXPECT_TRUE(started.at_once_on_main);

  auto slow = app.invoke("slow");
  EXPECT_TRUE(slow.ok);
  EXPECT_EQ(slow.value, true);
  EXPECT_TRUE(started.task_off_main);

  auto forgotten = app.invoke("forget");
  EXPECT_FALSE(forgotten.ok);
  EXPECT_EQ(forgotten.value, "Command forget ended without an answer");
}

TEST(Dispatch, UnknownNamesAndBadArgumentsAreRefused) {
  Started started;
  FakeApp app(sample_builder(started), sample_context());
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // Names match exactly: upper case and a trailing space both miss. The third error holds two
  // spaces, one from the name and one from the message. Both set errors come from arg_or_reject.
  const Case cases[] = {
      {"foo", Json::object(), "Command foo not found"},
      {"BASE", Json::object(), "Command BASE not found"},
      {"base ", Json::object(), "Command base  not found"},
      {"set", Json::object(), "invalid args `on` for command `set`: missing required key `on`"},
      {"set", {{"on", "yes"}}, "invalid args `on` for command `set`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    auto reply = app.invoke(c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.value, c.error);
  }
  EXPECT_EQ(app.invoke("set", {{"on", false}}).value, Json({{"on", false}}));
}

TEST(Dispatch, OwnCommandsOnlyFromTheLocalPagesOfMain) {
  Started started;
  FakeApp app(sample_builder(started), sample_context());
  EXPECT_FALSE(app.invoke("base", {}, "main", "https://elsewhere.example").ok);
  EXPECT_FALSE(app.invoke("base", {}, "popup").ok);
  EXPECT_TRUE(app.invoke("base", {}, "main").ok);
}

class EchoPlugin : public Plugin {
 public:
  std::string name() const override { return "echo"; }
  bool handle(const std::string& command, CommandMessage& msg) override {
    if (command != "say") return false;
    msg.responder.resolve(Json{{"args", msg.args}, {"window", msg.window_label}});
    return true;
  }
};

TEST(Dispatch, PluginCommandsPassThePermissionCheckFirst) {
  Started started;
  auto builder = sample_builder(started);
  builder.plugin(std::make_unique<EchoPlugin>());
  FakeApp app(std::move(builder), sample_context());

  EXPECT_EQ(app.invoke("plugin:app|version").value, "1.2.3");
  EXPECT_EQ(app.invoke("plugin:app|name").value, "Sample");
  EXPECT_EQ(app.invoke("plugin:echo|say", {{"x", 1}}).value, Json({{"args", {{"x", 1}}}, {"window", "main"}}));
  EXPECT_TRUE(app.invoke("plugin:window|start_dragging").ok);

  auto missing = app.invoke("plugin:echo|missing");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "plugin:echo|missing is not available in this build");
  // Permitted in the context but with nothing to answer it, so the message differs from a
  // permission refusal.
  auto unbuilt = app.invoke("plugin:window|is_visible");
  EXPECT_EQ(unbuilt.value, "plugin:window|is_visible is not available in this build");

  // Each row breaks one rule: set_title has no permission entry, popup is not a listed window, and
  // the last origin is not local.
  for (auto [name, window, origin] : {std::tuple{"plugin:window|set_title", "main", LOCAL_ORIGIN},
                                      std::tuple{"plugin:app|version", "popup", LOCAL_ORIGIN},
                                      std::tuple{"plugin:app|version", "main", std::string_view("https://x.example")}}) {
    auto refused = app.invoke(name, {}, window, std::string(origin));
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_NE(refused.value.get<std::string>().find(name), std::string::npos) << refused.value;
  }
}

TEST(Events, ReachTheirListenersInEmissionOrder) {
  Started started;
  FakeApp app(sample_builder(started), sample_context());
  EXPECT_EQ(app.invoke("plugin:event|listen", {{"event", "TICK"}, {"handler", 5}}).value, 5);
  EXPECT_EQ(app.invoke("plugin:event|listen", {{"event", "TICK"}, {"handler", 6}}).value, 6);
  EXPECT_FALSE(app.invoke("plugin:event|listen", {{"event", "bad name"}, {"handler", 7}}).ok);

  // Two threads emit interleaved; each thread's own order is kept.
  auto handle = app.handle();
  std::thread first([&] {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(handle.emit("TICK", Json{{"from", 1}, {"n", i}}));
  });
  std::thread second([&] {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(handle.emit("TOCK_-7", Json{{"from", 2}, {"n", i}}));
  });
  first.join();
  second.join();
  EXPECT_FALSE(handle.emit("no spaces", nullptr));
  // Only handler 6 is left, so the TICK numbered 50 must list 6 alone, while the earlier fifty
  // list 5 and 6.
  EXPECT_TRUE(app.invoke("plugin:event|unlisten", {{"event", "TICK"}, {"eventId", 5}}).ok);
  ASSERT_TRUE(handle.emit("TICK", Json{{"from", 1}, {"n", 50}}));
  // The loop runs host work before posted functions, so when this returns the emissions above are
  // in the record.
  app.backend().run_on_main([] {});

  // Indexed by the sender's from value, 1 or 2; slot 0 stays unused. Each event must carry the
  // next n of its sender: the counter of sender 1 ends at 51 after n 0 to 50, that of sender 2 at
  // 50. The order between the two senders is left open.
  int next[3] = {0, 0, 0};
  for (const auto& event : app.backend().events()) {
    int from = event.payload["from"];
    EXPECT_EQ(event.payload["n"], next[from]++);
    if (event.name == "TICK") {
      ASSERT_EQ(event.targets.size(), 1u);
      EXPECT_EQ(event.targets[0].window_label, "main");
      std::vector<std::uint64_t> expected = from == 1 && event.payload["n"] == 50 ? std::vector<std::uint64_t>{6}
                                                                                  : std::vector<std::uint64_t>{5, 6};
      EXPECT_EQ(event.targets[0].handler_ids, expected);
    } else {
      // Nobody listens to TOCK_-7; the event still reaches the backend, with an empty target list.
      EXPECT_TRUE(event.targets.empty());
    }
  }
  EXPECT_EQ(next[1], 51);
  EXPECT_EQ(next[2], 50);
}

TEST(Channels, MessagesAreNumberedInSendingOrderThenEnded) {
  Started started;
  auto builder = sample_builder(started);
  // A copy of the channel that outlasts the task, to check that sending on a closed channel fails.
  std::optional<Channel> kept;
  builder.invoke_handler([&](CommandMessage& msg) {
    auto channel = arg_or_reject<Channel>(msg, "onEvent");
    if (!channel) return true;
    kept = *channel;
    msg.app.spawn_task([channel = *channel, responder = msg.responder] {
      for (int i = 0; i < 20; ++i) (void)channel.send(Json{{"i", i}});
      channel.close();
      // The second close must add no record, which the count of 21 below confirms.
      channel.close();
      responder.resolve(nullptr);
    });
    return true;
  });
  FakeApp app(std::move(builder), sample_context());
  EXPECT_TRUE(app.invoke("install", {{"onEvent", "__CHANNEL__:9"}}).ok);
  app.backend().run_on_main([] {});
  auto messages = app.backend().channel_messages();
  // Twenty messages with index 0 to 19, then one end record whose index is the count, 20.
  ASSERT_EQ(messages.size(), 21u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(messages[i].channel, 9u);
    EXPECT_EQ(messages[i].index, i);
    EXPECT_EQ(messages[i].message, Json({{"i", i}}));
  }
  EXPECT_TRUE(messages[20].end);
  EXPECT_EQ(messages[20].index, 20u);
  EXPECT_FALSE(kept->send(1));  // closed
}

TEST(Windows, HandlesWorkFromAnyThreadAndReportFailures) {
  Started started;
  FakeApp app(sample_builder(started), sample_context());
  auto handle = app.handle();
  EXPECT_FALSE(handle.get_window("other"));
  std::thread worker([&] {
    auto window = handle.get_window("main");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->hide());
    // Comparing the expected with false also requires a value, so an error would fail the check.
    EXPECT_EQ(window->is_visible(), false);
    EXPECT_TRUE(window->show());
    // Order matters: the fake ignores focus requests for a hidden window.
    EXPECT_TRUE(window->set_focus());
    EXPECT_EQ(window->is_focused(), true);
    EXPECT_EQ(window->is_minimized(), false);
  });
  worker.join();
  app.backend().fail_window_calls(true);
  // An expected without a value tests false, so this checks for an error, not for a hidden window.
  EXPECT_FALSE(handle.get_window("main")->is_visible());
  EXPECT_FALSE(handle.create_window(main_window()));  // the label is taken
}

TEST(Windows, EventsReachTheHandlerWhichMayPreventClose) {
  Started started;
  auto builder = sample_builder(started);
  std::vector<std::string> seen;
  builder.on_window_event([&](const Window& window, WindowEvent& event) {
    if (event.kind() == WindowEvent::Kind::close_requested) {
      seen.push_back("close " + window.label());
      // Keeps the fake from erasing the window, so it can be hidden now and shown again later in
      // the test.
      event.prevent_close();
      (void)window.hide();
    }
    // The fake marks the window minimized before it sends the resize, so the query can tell this
    // resize from others.
    if (event.kind() == WindowEvent::Kind::resized && window.is_minimized().value_or(false)) {
      seen.push_back("minimised " + window.label());
      (void)window.hide();
    }
  });
  FakeApp app(std::move(builder), sample_context());
  auto& fake = app.backend();
  // wait_for is given an lvalue here; dereferencing the unique_ptr supplies one that lives to the
  // end of the statement. True means the close was prevented.
  EXPECT_TRUE(testing::wait_for(*std::make_unique<std::future<bool>>(fake.user_close("main"))));
  EXPECT_FALSE(fake.window("main")->visible);
  ASSERT_TRUE(app.handle().get_window("main")->show());
  auto minimised = fake.user_minimize("main");
  testing::wait_for(minimised);
  EXPECT_FALSE(fake.window("main")->visible);
  fake.run_on_main([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"close main", "minimised main"}));
}

TEST(Lifecycle, ExitRestartAndFailedSetup) {
  {
    Started started;
    FakeApp app(sample_builder(started), sample_context());
    // Exit is asked for off the main thread, and its code 3 must come back as the result of run().
    std::thread([handle = app.handle()] { handle.exit(3); }).join();
    EXPECT_EQ(app.wait_for_exit(), 3);
    EXPECT_FALSE(app.backend().restart_requested());
    // Once stopped, handles answer errors instead of waiting.
    EXPECT_FALSE(app.handle().emit("LATE", nullptr));
    EXPECT_FALSE(app.handle().get_window("main"));
  }
  {
    Started started;
    FakeApp app(sample_builder(started), sample_context(), {"sample", "--hidden"});
    // A restart ends the loop with code 0 and hands on the full argument list, program name
    // included.
    ASSERT_TRUE(app.handle().restart());
    EXPECT_EQ(app.wait_for_exit(), 0);
    EXPECT_TRUE(app.backend().restart_requested());
    EXPECT_EQ(app.backend().restart_args(), (std::vector<std::string>{"sample", "--hidden"}));
  }
  {
    Builder builder;
    // The failing setup ends the application early; FakeApp's constructor still completes, and
    // run() reports the failure as exit code 1.
    builder.setup([](const AppHandle&) -> std::expected<void, std::string> { return std::unexpected("no tray"); });
    FakeApp app(std::move(builder), sample_context());
    EXPECT_EQ(app.wait_for_exit(), 1);
  }
}

TEST(State, OneValuePerTypeReadableEverywhere) {
  Started started;
  FakeApp app(sample_builder(started), sample_context());
  auto handle = app.handle();
  EXPECT_FALSE(handle.manage(std::string("second")));  // the first value stays
  EXPECT_EQ(handle.state<std::string>(), "base");
  // try_state gives null for an absent type, where state throws.
  EXPECT_EQ(handle.try_state<int>(), nullptr);
  EXPECT_THROW(handle.state<int>(), std::logic_error);
  EXPECT_TRUE(handle.manage(41));
  // state() returns a reference, so the increment changes the stored 41. The value is a plain int;
  // join() orders the write before the read below.
  std::thread([&] { ++handle.state<int>(); }).join();
  EXPECT_EQ(handle.state<int>(), 42);
}

TEST(Tray, TextChangesFromTasksReachTheMenu) {
  Started started;
  FakeApp app(sample_builder(started), sample_context());
  std::atomic<int> clicks{0};
  TraySettings settings;
  settings.tooltip = "Sample";
  settings.menu = {MenuEntry::item("said", "Idle", false), MenuEntry::separator_line(), MenuEntry::item("quit", "Quit")};
  settings.on_menu_event = [&](std::string_view id) { clicks += id == "quit"; };
  auto tray = app.handle().create_tray(settings);
  ASSERT_TRUE(tray);
  std::thread([&] { tray->set_item_text("said", "Busy"); }).join();
  // An unknown id is ignored, and the menu keeps its three entries.
  tray->set_item_text("nope", "x");
  auto items = app.backend().tray_menu();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "Busy");
  EXPECT_TRUE(items[1].separator);
  auto click = app.backend().click_tray_item("quit");
  testing::wait_for(click);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace desktop
