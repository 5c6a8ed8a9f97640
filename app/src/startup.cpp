#include "startup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <desktop/dialog_plugin.hpp>
#include <desktop/fs_plugin.hpp>
#include <desktop/http_plugin.hpp>
#include <desktop/os_plugin.hpp>
#include <desktop/single_instance_plugin.hpp>
#include <kelvoran/build_settings.hpp>

#include "api_target.hpp"
#include "app_autostart.hpp"
#include "app_data.hpp"
#include "app_download_host.hpp"
#include "app_updates.hpp"
#include "background.hpp"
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

// The updater; its public key comes from the context's "updater" settings. A registration
// failure is fatal.
void register_updater_step(const AppHandle& app) {
  if (auto registered = register_updater(app); !registered)
    fatal("the updater could not be set up: " + registered.error());
}

// `PendingUpdate`: not installed, no update.
void store_pending_update(const AppHandle& app) { app.manage(PendingUpdate()); }

// Notifications: on this system the desktop backend carries the notifier itself (freedesktop
// notifications), so there is nothing to register and nothing that can fail here.
std::expected<void, std::string> register_notifications(const AppHandle&) { return {}; }

// Start at login with the launch arguments ["--hidden"].
std::expected<void, std::string> register_start_at_login(const AppHandle& app) {
  return register_autostart(app);
}

// The tray with its menu and the managed `AppTray`.
std::expected<void, std::string> build_tray_step(const AppHandle& app) { return build_tray(app); }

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
  return setup_app(app, {});
}

std::expected<void, std::string> setup_app(const AppHandle& app,
                                           desktop::SingleInstancePlugin::OnHandedOver on_handed_over) {
  app.manage(AppData{std::string(PRODUCTION_API_ORIGIN)});
  manage_downloads(app);

  if (auto window = app.create_window(main_window_config(app.args())); !window)
    return std::unexpected(window.error());

  // A later start hands over to the running instance, which shows its window, and ends here.
  auto single_instance = std::make_unique<desktop::SingleInstancePlugin>(
      [](const AppHandle& running) { on_second_instance(running, {}, {}); },
      std::move(on_handed_over));
  if (auto registered = app.register_plugin(std::move(single_instance)); !registered)
    fatal("error while setting up the single-instance plugin: " + registered.error());

  register_updater_step(app);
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
  show_main_window(app);
}

desktop::Builder assemble_builder(desktop::SingleInstancePlugin::OnHandedOver on_handed_over) {
  // Only test and demo builds carry a CA of their own; the shipped build trusts the system's.
  std::string extra_ca_file = build::TEST_BUILD ? std::string(build::EXTRA_CA_FILE) : std::string();
  desktop::Builder builder;
  builder.plugin(std::make_unique<desktop::OsPlugin>())
      .plugin(std::make_unique<desktop::DialogPlugin>())
      .plugin(std::make_unique<desktop::FsPlugin>())
      .plugin(std::make_unique<desktop::HttpPlugin>(std::move(extra_ca_file)))
      .setup([on_handed_over](const AppHandle& app) { return setup_app(app, on_handed_over); })
      .invoke_handler(invoke_handler)
      .on_window_event(handle_window_event);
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
