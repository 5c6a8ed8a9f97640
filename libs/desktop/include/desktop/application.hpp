#pragma once
// Assembling and running an application:
//
//   desktop::Builder builder;
//   builder.plugin(std::make_unique<desktop::OsPlugin>())
//       .setup(setup_app)
//       .invoke_handler(invoke_handler)
//       .on_window_event(handle_window_event);
//   auto app = builder.build(build_context());
//   std::exit(app->run());

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "desktop/app_handle.hpp"
#include "desktop/backend.hpp"
#include "desktop/command.hpp"
#include "desktop/context.hpp"
#include "desktop/plugin.hpp"
#include "desktop/process.hpp"
#include "desktop/window.hpp"

namespace desktop {

// Runs once on the main thread when the event loop is ready. An error ends start-up.
using SetupHook = std::function<std::expected<void, std::string>(const AppHandle&)>;
// Receives every call of the application's own commands (the permission check has passed).
// Answers true when it knows the name (the call is then answered or handed to a task); false
// makes the framework refuse the call with "Command <name> not found".
using InvokeHandler = std::function<bool(CommandMessage&)>;
using WindowEventHandler = std::function<void(const Window&, WindowEvent&)>;

using BackendFactory = std::unique_ptr<Backend> (*)();
// The backend that builders use unless given one (the GTK backend sets itself here).
void set_default_backend(BackendFactory factory);

class Application;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& on_window_event(WindowEventHandler handler);
  // Defaults: the backend set with set_default_backend; the arguments of init_process; the
  // worker threads of the process's asynchronous runtime (runtime::Runtime::global()) for task
  // commands.
  Builder& backend(std::unique_ptr<Backend> backend);
  Builder& args(std::vector<std::string> args);
  Builder& task_executor(boost::asio::any_io_executor executor);

  std::expected<Application, std::string> build(Context context);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

class Application {
 public:
  Application(Application&&) noexcept;
  Application& operator=(Application&&) noexcept;
  ~Application();

  AppHandle handle() const;
  // Runs the event loop on the calling thread (the main thread): first the builder's plugins
  // are initialised and the setup hook runs, then the loop runs until exit or restart. Answers
  // the exit code; a failed setup prints its error and answers 1. A restart replaces the
  // process and so does not return (except with a fake backend).
  int run();

 private:
  friend class Builder;
  struct Impl;
  explicit Application(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
