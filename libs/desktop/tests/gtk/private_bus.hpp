#pragma once

// A session bus of the test's own, so tests neither need nor disturb the user's.

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class PrivateBus {
 public:
  // Starts dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it; call before anything
  // connects to the session bus.
  PrivateBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char buf[512];
    std::size_t len = 0;
    while (len < sizeof buf - 1) {
      ssize_t n = ::read(out[0], buf + len, 1);
      if (n <= 0 || buf[len] == '\n') break;
      ++len;
    }
    ::close(out[0]);
    address_.assign(buf, len);
    if (address_.empty()) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    // The process's shared session connection, which the code under test uses, raises SIGTERM
    // when its bus goes away; this bus goes away at the end of every test.
    shared_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (shared_ != nullptr) g_dbus_connection_set_exit_on_close(shared_, FALSE);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (shared_ != nullptr) g_object_unref(shared_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

  // A connection of its own (not the process's shared one), for the test's side of a call.
  GDBusConnection* connect() const {
    return g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

 private:
  pid_t pid_ = -1;
  std::string address_;
  GDBusConnection* shared_ = nullptr;
};
