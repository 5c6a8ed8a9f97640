// Start-up: `run` assembles the application on the desktop framework, builds its context on the
// context thread and hands the main thread to the event loop; `setup_app` creates what needs a
// live application; `on_second_instance` answers a second start of the program.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <app_config/asset_table.hpp>
#include <desktop/app_handle.hpp>
#include <desktop/application.hpp>
#include <desktop/backend.hpp>
#include <desktop/single_instance_plugin.hpp>
#include <desktop/window.hpp>

namespace kelvoran {

inline constexpr std::string_view HIDDEN_ARGUMENT = "--hidden";

// Runs the program on the calling (main) thread over `backend`, serving `assets`; never returns.
[[noreturn]] void run(std::unique_ptr<desktop::Backend> backend, const config::AssetTable& assets);

// The builder as `run` assembles it: the operating-system, dialog, file-system and HTTP-bridge
// plugins in that order, `setup_app`, the command table and the window-event handler. A start
// that finds the program running hands over and ends with status 0 at once; tests that play
// two starts in one process pass what a start that handed over does instead.
desktop::Builder assemble_builder(desktop::SingleInstancePlugin::OnHandedOver on_handed_over = {});

std::expected<void, std::string> setup_app(const desktop::AppHandle& app);
std::expected<void, std::string> setup_app(const desktop::AppHandle& app,
                                           desktop::SingleInstancePlugin::OnHandedOver on_handed_over);

void on_second_instance(const desktop::AppHandle& app, std::vector<std::string> args,
                        std::string working_folder);

// The main window: "main", "index.html", titled "Kelvoran", 900 x 550 (also the minimum), not
// full screen, resizable; hidden when any argument, the program's own path included, is
// exactly "--hidden".
desktop::WindowConfig main_window_config(const std::vector<std::string>& args);

}  // namespace kelvoran
