/*
 * Checks the tray menu from outside, as a desktop panel sees it: this process exports the menu,
 * and a second connection on a private D-Bus reads it and sends clicks. The exporting side answers
 * only while the main loop runs, so blocking client calls go to another thread through
 * while_serving. Further tests build a tray without a session bus and refuse an incomplete icon.
 * GTK needs a display for all of them.
 */
#include "desktop/gtk/indicator_tray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "private_bus.hpp"

using desktop::MenuEntry;
using desktop::TraySettings;
using testing::ElementsAre;

namespace {

// The part before "Menu" is the id from settings() with dots and the dash turned into underscores;
// change both together.
constexpr const char* MENU_PATH = "/org/ayatana/NotificationItem/org_example_tray_test/Menu";

struct Row {
  std::string label;
  bool enabled = true;
  bool separator = false;
  std::int32_t id = 0;
  // The id is left out because the exporter assigns it; a test reads it only to address a click.
  bool operator==(const Row& o) const {
    return label == o.label && enabled == o.enabled && separator == o.separator;
  }
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << (r.separator ? "----" : "\"" + r.label + "\"" + (r.enabled ? "" : " (disabled)"));
}

Row item(std::string label, bool enabled = true) { return {std::move(label), enabled, false, 0}; }
// Enabled is true because read_layout keeps that default when the menu does not send the property.
Row separator() { return {{}, true, true, 0}; }

TraySettings settings(std::function<void(std::string_view)> on_event) {
  TraySettings s;
  s.id = "org.example.tray-test";
  // Four bytes for each pixel: 32 * 32 * 4 = 4096.
  s.icon = {32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x80)};
  s.tooltip = "Example";
  s.menu = {MenuEntry::item("said", "Nothing runs in the background now.", false), MenuEntry::separator_line(),
            MenuEntry::item("show", "Show Example"), MenuEntry::item("quit", "Quit Example")};
  s.on_menu_event = std::move(on_event);
  return s;
}

// Runs `work` on another thread while this one serves the main loop, so that D-Bus calls from
// the test reach the menu exported by this process.
template <typename F>
auto while_serving(F work) {
  std::atomic<bool> done{false};
  // `work` must return a value of a type that can be default-constructed. The worker writes it and
  // this thread reads it only after join, so it needs no lock.
  decltype(work()) result{};
  std::thread t([&] {
    result = work();
    done = true;
    // The loop below may be asleep waiting for an event. Without this wakeup after `done` is set,
    // it might never look at the flag again.
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  t.join();
  return result;
}

std::optional<std::vector<Row>> read_layout(GDBusConnection* client, const std::string& dest) {
  // Asks for everything below the root item 0: depth -1 means all levels, and the empty name list
  // means all properties. A failed call, such as one made before the menu is exported, gives
  // nullopt so that the caller can try again.
  GVariant* reply = g_dbus_connection_call_sync(
      client, dest.c_str(), MENU_PATH, "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  std::vector<Row> rows;
  // Child 0 of the reply is the revision and child 1 the root item, whose own child 2 is the list
  // of entries.
  GVariant* root = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each entry arrives wrapped in a variant and must be unwrapped before its fields can be read.
    // Both layers hold a reference that is released below.
    GVariant* child = g_variant_get_variant(boxed);
    Row row;
    GVariant* props = nullptr;
    // "@" hands over a new reference to the properties, released after use; the null skips the
    // submenu.
    g_variant_get(child, "(i@a{sv}@av)", &row.id, &props, nullptr);
    const char* text = nullptr;
    // "&s" lends a pointer into `props`, so the text is copied before `props` is released.
    if (g_variant_lookup(props, "label", "&s", &text)) row.label = text;
    // A property that is absent leaves the default in place, so an entry without "enabled" counts
    // as enabled.
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled)) row.enabled = enabled;
    const char* type = nullptr;
    if (g_variant_lookup(props, "type", "&s", &type)) row.separator = std::string_view(type) == "separator";
    rows.push_back(row);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  return rows;
}

// The menu appears on the bus once the indicator has its connection; ask until it is there
// or until it matches what the test waits for.
std::vector<Row> layout_when(GDBusConnection* client, const std::string& dest,
                             const std::function<bool(const std::vector<Row>&)>& ready) {
  // Sleeps between attempts, so it must run on the worker thread; on the main thread it would stop
  // the menu from answering.
  for (;;) {
    auto rows = read_layout(client, dest);
    if (rows && ready(*rows)) return *rows;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class IndicatorTrayTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // A failure here ends SetUp, and the test body is then skipped.
    if (!bus_.ok()) FAIL() << "dbus-daemon did not start";
    if (!gtk_init_check(nullptr, nullptr)) FAIL() << "no display: the tests need one (scripts/test starts its own)";
  }
  PrivateBus bus_;
};

TEST_F(IndicatorTrayTest, MenuIsExportedReadableAndClickableOverTheBus) {
  std::vector<std::string> events;
  // The handler writes to `events` by reference, so `events` is declared first and outlives the
  // tray.
  auto tray = desktop::create_indicator_tray(settings([&](std::string_view id) { events.emplace_back(id); }));
  ASSERT_TRUE(tray.has_value()) << tray.error();

  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(shared, nullptr);
  g_dbus_connection_set_exit_on_close(shared, FALSE);  // the test's bus ends before the process
  // The menu is exported on this shared connection, so its unique name is the address for the
  // client's calls.
  std::string self = g_dbus_connection_get_unique_name(shared);
  // A connection of its own makes the calls really travel over the bus.
  GDBusConnection* client = bus_.connect();
  ASSERT_NE(client, nullptr);

  auto rows = while_serving([&] {
    return layout_when(client, self, [](const auto& r) { return r.size() == 4; });
  });
  EXPECT_THAT(rows, ElementsAre(item("Nothing runs in the background now.", false), separator(),
                                item("Show Example"), item("Quit Example")));

  // A click on "Show Example" reaches the handler with the item's id.
  std::int32_t show_id = rows[2].id;
  while_serving([&] {
    GVariant* r = g_dbus_connection_call_sync(client, self.c_str(), MENU_PATH, "com.canonical.dbusmenu", "Event",
                                              g_variant_new("(isvu)", show_id, "clicked", g_variant_new_int32(0), 0u),
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r != nullptr) g_variant_unref(r);
    // A reply only shows that the click was accepted. The handler may run later, so the loop below
    // serves events until one arrives.
    return r != nullptr;
  });
  while (events.empty()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_THAT(events, ElementsAre("show"));

  // A text set from another thread shows in the exported menu.
  std::thread([&] { (*tray)->set_item_text("said", "Downloading files\u2026"); }).join();
  (*tray)->set_item_text("no-such-item", "ignored");
  rows = while_serving([&] {
    // Waits for the label to change rather than reading once, since the new text may reach the
    // exported menu only while the main loop is served.
    return layout_when(client, self, [](const auto& r) { return r.size() == 4 && r[0].label != "Nothing runs in the background now."; });
  });
  // Changing the text must leave the item disabled.
  EXPECT_EQ(rows[0], item("Downloading files\u2026", false));
  g_object_unref(client);
}

TEST(IndicatorTrayWithoutBus, BuildsAndTakesChangesWithoutASessionBus) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  if (!gtk_init_check(nullptr, nullptr)) FAIL() << "no display: the tests need one (scripts/test starts its own)";
  auto tray = desktop::create_indicator_tray(settings({}));
  ASSERT_TRUE(tray.has_value()) << tray.error();
  (*tray)->set_item_text("said", "Downloading files\u2026");
  (*tray)->set_tooltip("Example, busy");
  // Handles what is already pending without blocking and stops when nothing is left; the limit of
  // 1000 ends the loop even if events keep coming.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  // Destroys the tray inside the test, so taking it down without a bus is exercised too.
  tray->reset();
}

TEST(IndicatorTraySettings, AnIncompleteIconIsRefused) {
  if (!gtk_init_check(nullptr, nullptr)) FAIL() << "no display: the tests need one (scripts/test starts its own)";
  auto s = settings({});
  // 100 bytes cannot fill a 32 by 32 icon, which needs 4096.
  s.icon.pixels.resize(100);
  EXPECT_FALSE(desktop::create_indicator_tray(std::move(s)).has_value());
}

}  // namespace
