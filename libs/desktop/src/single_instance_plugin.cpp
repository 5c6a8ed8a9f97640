/*
 * Claims the folder derived from the application identifier while the application initializes. If
 * the claim yields HandedOver, the handed-over callback runs, and by default it ends the process;
 * otherwise the plugin owns the instance until shutdown. A later start reaches the second-start
 * callback through the main thread.
 */
#include "desktop/single_instance_plugin.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace desktop {

SingleInstancePlugin::SingleInstancePlugin(OnSecondStart on_second_start, OnHandedOver on_handed_over)
    : on_second_start_(std::move(on_second_start)), on_handed_over_(std::move(on_handed_over)) {
  if (!on_handed_over_) {
    // The running instance has it now. Nothing of this start is worth unwinding: its window
    // and web processes go with it.
    on_handed_over_ = [] {
      // _exit runs no atexit handlers and flushes no streams, so buffered output must be written
      // first.
      std::fflush(nullptr);
      ::_exit(0);
    };
  }
}

std::expected<void, std::string> SingleInstancePlugin::initialize(const AppHandle& app) {
  auto folder = single_instance_folder(app.context().config.identifier);
  auto acquired = SingleInstance::acquire(folder, [app, callback = on_second_start_] {
    if (!callback) return;
    app.run_on_main_thread([app, callback] { callback(app); });
  });
  if (!acquired) return std::unexpected("single instance: " + acquired.error());
  // A custom callback may return, and initialize then succeeds with instance_ still empty.
  if (std::holds_alternative<HandedOver>(*acquired)) {
    on_handed_over_();
    return {};
  }
  instance_ = std::move(std::get<std::unique_ptr<SingleInstance>>(*acquired));
  return {};
}

bool SingleInstancePlugin::handle(const std::string&, CommandMessage&) { return false; }

void SingleInstancePlugin::shutdown() { instance_.reset(); }

}  // namespace desktop
