#include "desktop/application.hpp"

#include <runtime/runtime.hpp>

#include "app_core.hpp"

namespace desktop {

namespace {
BackendFactory& default_factory() {
  static BackendFactory factory = nullptr;
  return factory;
}
}  // namespace

void set_default_backend(BackendFactory factory) { default_factory() = factory; }

struct Builder::Parts {
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  InvokeHandler invoke;
  std::vector<WindowEventHandler> window_handlers;
  std::unique_ptr<Backend> backend;
  std::optional<std::vector<std::string>> args;
  std::optional<boost::asio::any_io_executor> executor;
};

struct Application::Impl {
  std::unique_ptr<Backend> backend;
  std::shared_ptr<detail::AppCore> core;

  ~Impl() {
    if (core) core->set_task_executor(boost::asio::any_io_executor());
  }
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  parts_->plugins.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  parts_->invoke = std::move(handler);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  parts_->window_handlers.push_back(std::move(handler));
  return *this;
}
Builder& Builder::backend(std::unique_ptr<Backend> backend) {
  parts_->backend = std::move(backend);
  return *this;
}
Builder& Builder::args(std::vector<std::string> args) {
  parts_->args = std::move(args);
  return *this;
}
Builder& Builder::task_executor(boost::asio::any_io_executor executor) {
  parts_->executor = std::move(executor);
  return *this;
}

std::expected<Application, std::string> Builder::build(Context context) {
  if (!parts_) return std::unexpected(std::string("the builder was used already"));
  auto parts = std::move(parts_);
  if (!parts->backend && default_factory()) parts->backend = default_factory()();
  if (!parts->backend) return std::unexpected(std::string("no desktop backend is available in this program"));
  for (std::size_t i = 0; i < parts->plugins.size(); ++i) {
    if (!parts->plugins[i]) return std::unexpected(std::string("a plugin slot is empty"));
    for (std::size_t j = 0; j < i; ++j)
      if (parts->plugins[j]->name() == parts->plugins[i]->name())
        return std::unexpected("the plugin " + parts->plugins[i]->name() + " is registered twice");
  }

  auto impl = std::make_unique<Application::Impl>();
  impl->backend = std::move(parts->backend);
  impl->core = std::make_shared<detail::AppCore>(std::move(context),
                                                 parts->args ? std::move(*parts->args) : process_args(),
                                                 *impl->backend);
  auto& core = *impl->core;
  core.builder_plugins = std::move(parts->plugins);
  core.setup_hook = std::move(parts->setup);
  core.invoke_handler = std::move(parts->invoke);
  core.window_event_handlers = std::move(parts->window_handlers);
  // Task commands run on the process's asynchronous runtime unless the builder names another.
  core.set_task_executor(parts->executor ? *parts->executor
                                         : boost::asio::any_io_executor(
                                               runtime::Runtime::global().io_context().get_executor()));
  impl->backend->attach(core);
  return Application(std::move(impl));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

AppHandle Application::handle() const { return AppHandle(impl_->core); }

int Application::run() {
  auto& core = *impl_->core;
  core.claim_main_thread();
  impl_->backend->run([&core] { core.start_on_main_thread(); });
  core.finish_after_loop();
  if (core.restart_requested()) {
    // A real backend comes back only when the new start failed: the program ends with an error.
    if (!impl_->backend->restart_process(core.args())) return 1;
    return core.exit_code();
  }
  return core.exit_code();
}

}  // namespace desktop
