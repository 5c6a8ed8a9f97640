/*
 * Runs the libnotify notifier against a fake notification service on a private D-Bus bus and
 * checks what reaches it. The fake lives on its own thread with its own GLib main loop: calls
 * arrive there, are recorded under a mutex, and a condition variable wakes the test thread that
 * waits for them. A test sets up the bus first, then the service, then the notifier, so that
 * locals are destroyed in the reverse order.
 */
#include "desktop/gtk/libnotify_notifier.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "private_bus.hpp"

using testing::ElementsAre;
using testing::Pair;

namespace {

// GDBus checks replies against these out arguments, so the tuples that on_call returns must keep
// the same types, and its format string must follow the order of the in arguments of Notify.
constexpr const char* INTERFACE_XML = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

// A notification service on the test's bus. With `answer` false it never answers Notify,
// like a service that hangs.
class FakeNotificationService {
 public:
  struct Received {
    std::string app, title, body;
  };

  // Returns only when serve has finished its setup, successful or not, so ready(), context_ and
  // loop_ can be read without the lock afterwards. The thread uses the bus reference only before
  // that point.
  FakeNotificationService(const PrivateBus& bus, bool answer) : answer_(answer) {
    thread_ = std::thread([this, &bus] { serve(bus); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_; });
  }

  // The quit is queued on the service's context, so it runs inside the loop. A direct
  // g_main_loop_quit that came before g_main_loop_run would be lost, and the join would then hang.
  ~FakeNotificationService() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }

  bool ready() const { return ready_; }

  // Blocks without a time limit until at least n calls were recorded, and returns a copy made
  // under the lock, since the service thread may still append.
  std::vector<Received> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return received_.size() >= n; });
    return received_;
  }

 private:
  void serve(const PrivateBus& bus) {
    context_ = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread default when the object is
    // registered, so this has to come before the registration.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* conn = bus.connect();
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeNotificationService::on_call, nullptr, nullptr, {}};
    bool ok = conn != nullptr &&
              g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications", info->interfaces[0],
                                                &vtable, this, nullptr, nullptr) != 0;
    if (ok) {
      // The name is requested after the object is registered, so a client that finds the name also
      // finds the object behind it.
      GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      ok = r != nullptr;
      if (r != nullptr) g_variant_unref(r);
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = ok;
      started_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    // Held calls are answered with an error once the loop has ended, which also gives up the
    // invocation objects. The flush below sends these replies before the connection is released.
    for (GDBusMethodInvocation* held : held_) {
      g_dbus_method_invocation_return_dbus_error(held, "org.example.Error.Stopped", "stopped");
    }
    if (conn != nullptr) {
      g_dbus_connection_flush_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationService*>(data);
    std::string_view name = method;
    if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "example", "1.0", "1.2"));
      return;
    }
    if (name == "GetCapabilities") {
      const char* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
      return;
    }
    const char *app = nullptr, *title = nullptr, *body = nullptr;
    // The & formats borrow pointers into params, so the strings are copied into Received before
    // the call ends. Null targets skip the arguments that no test looks at.
    g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, nullptr, nullptr, &title, &body, nullptr, nullptr,
                  nullptr);
    {
      std::lock_guard lock(self->mutex_);
      self->received_.push_back({app, title, body});
    }
    self->changed_.notify_all();
    if (self->answer_) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else {
      // No lock is needed: held_ is touched only on the service thread, here and after its loop
      // has ended.
      self->held_.push_back(invocation);
    }
  }

  bool answer_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool ready_ = false;
  std::vector<Received> received_;
  std::vector<GDBusMethodInvocation*> held_;
};

TEST(LibnotifyNotifier, DeliversTitleAndBodyToTheNotificationService) {
  PrivateBus bus;
  if (!bus.ok()) FAIL() << "dbus-daemon did not start";
  FakeNotificationService service(bus, true);
  ASSERT_TRUE(service.ready());

  auto notifier = desktop::create_libnotify_notifier("Example");
  notifier->show("Example is still running", "Open it or quit it from its icon in the tray.");
  notifier->show("Second", "");
  auto got = service.wait_for(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].app, "Example");
  EXPECT_EQ(got[0].title, "Example is still running");
  EXPECT_EQ(got[0].body, "Open it or quit it from its icon in the tray.");
  EXPECT_EQ(got[1].title, "Second");
}

// The held call gets its answer only in the destructor of service, which runs after
// notifier.reset(). Reaching SUCCEED therefore proves that neither show nor the shutdown waited
// for it.
TEST(LibnotifyNotifier, AServiceThatNeverAnswersHoldsUpNeitherShowNorShutdown) {
  PrivateBus bus;
  if (!bus.ok()) FAIL() << "dbus-daemon did not start";
  FakeNotificationService service(bus, false);
  ASSERT_TRUE(service.ready());

  auto notifier = desktop::create_libnotify_notifier("Example");
  notifier->show("first", "");
  service.wait_for(1);  // the worker now waits on the bus for an answer that never comes
  notifier->show("second", "");
  notifier.reset();
  SUCCEED();
}

TEST(LibnotifyNotifier, WithoutABusNotificationsAreDropped) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  auto notifier = desktop::create_libnotify_notifier("Example");
  for (int i = 0; i < 3; ++i) notifier->show("dropped", "no bus");
  notifier.reset();
  SUCCEED();
}

}  // namespace
