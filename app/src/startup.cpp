#include "startup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <desktop/fs_plugin.hpp>
#include <desktop/os_plugin.hpp>
#include <desktop/single_instance.hpp>

#include "api_target.hpp"
#include "app_data.hpp"
#include "build_context.hpp"
#include "command_table.hpp"
#include "context_thread.hpp"

namespace kelvoran {
namespace {

using desktop::AppHandle;

// Start-up failures that leave no way on: one line on standard error, then the same exit
// status as a failed context build.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(CONTEXT_FAILURE_EXIT_STATUS);
}

// Managed state: the single-instance listener, alive for the life of the application.
struct SingleInstanceListener {
  std::shared_ptr<desktop::SingleInstance> listener;
};

enum class InstanceRole { First, HandedOver };

// Becomes the program's one instance, or hands this start over to the running one.
InstanceRole register_single_instance(const AppHandle& app) {
  auto folder = desktop::single_instance_folder(app.context().config.identifier);
  auto acquired = desktop::SingleInstance::acquire(folder, [app] {
    // The listener thread: the window work belongs on the main thread.
    app.run_on_main_thread([app] { on_second_instance(app, {}, {}); });
  });
  if (!acquired) fatal("the single-instance listener could not be set up: " + acquired.error());
  if (std::holds_alternative<desktop::HandedOver>(*acquired)) return InstanceRole::HandedOver;
  auto& listener = std::get<std::unique_ptr<desktop::SingleInstance>>(*acquired);
  app.manage(SingleInstanceListener{std::shared_ptr<desktop::SingleInstance>(std::move(listener))});
  return InstanceRole::First;
}

// Hook: the updater registers here once it is part of the build (its public key comes from the
// context's "updater" settings). A registration failure is fatal.
void register_updater(const AppHandle&) {}

// Hook: stores `PendingUpdate` (not installed, no update) once the updater is part of the build.
void store_pending_update(const AppHandle&) {}

// Hook: notifications need no registration of their own until the notification plugin lands.
std::expected<void, std::string> register_notifications(const AppHandle&) { return {}; }

// Hook: start at login with the launch arguments ["--hidden"], once that plugin lands.
std::expected<void, std::string> register_start_at_login(const AppHandle&) { return {}; }

// Hook: the tray with its menu and the managed `AppTray`, once the tray is part of the build.
std::expected<void, std::string> build_tray_step(const AppHandle&) { return {}; }

// Hook: the handler that hides the main window to the tray instead of closing it.
void window_event_hook(const desktop::Window&, desktop::WindowEvent&) {}

// Hook: brings the main window to the front; the tray's `show_main_window` replaces it.
void show_main_window_hook(const AppHandle& app) {
  auto window = app.get_window("main");
  if (!window) return;
  // Best effort, like every window operation after setup.
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace

desktop::WindowConfig main_window_config(const std::vector<std::string>& args) {
  bool hidden = std::ranges::find(args, HIDDEN_ARGUMENT) != args.end();
  return {.label = "main",
          .url = "index.html",
          .title = "Kelvoran",
          .width = 900.0,
          .height = 550.0,
          .min_width = 900.0,
          .min_height = 550.0,
          .fullscreen = false,
          .resizable = true,
          .visible = !hidden};
}

std::expected<void, std::string> setup_app(const AppHandle& app) {
  app.manage(AppData{std::string(PRODUCTION_API_ORIGIN)});

  if (auto window = app.create_window(main_window_config(app.args())); !window)
    return std::unexpected(window.error());

  if (register_single_instance(app) == InstanceRole::HandedOver) {
    // The running instance shows its window; this start ends here, successfully.
    app.exit(0);
    return {};
  }
  register_updater(app);
  store_pending_update(app);
  if (auto registered = register_notifications(app); !registered) return registered;
  if (auto registered = register_start_at_login(app); !registered) return registered;
  return build_tray_step(app);
}

void on_second_instance(const AppHandle& app, std::vector<std::string> args,
                        std::string working_folder) {
  // A second start passes nothing on, "--hidden" included.
  (void)args;
  (void)working_folder;
  show_main_window_hook(app);
}

desktop::Builder assemble_builder() {
  desktop::Builder builder;
  builder.plugin(std::make_unique<desktop::OsPlugin>())
      // Hook: the dialog plugin goes here.
      .plugin(std::make_unique<desktop::FsPlugin>())
      // Hook: the HTTP bridge plugin goes here.
      .setup(setup_app)
      .invoke_handler(invoke_handler)
      .on_window_event(window_event_hook);
  return builder;
}

void run(std::unique_ptr<desktop::Backend> backend, const config::AssetTable& assets) {
  auto builder = assemble_builder();
  builder.backend(std::move(backend));

  std::optional<desktop::Context> context;
  run_on_context_thread([&] { context = build_context(assets); });

  auto app = builder.build(std::move(*context));
  if (!app) fatal("error while building the application: " + app.error());
  std::exit(app->run());
}

}  // namespace kelvoran
