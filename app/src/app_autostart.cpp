/*
 * Keeps one autostart registration in the application's managed state and reads or switches it
 * from there. register_autostart has to succeed before the other two functions are used, since
 * both fetch that state.
 */
#include "app_autostart.hpp"

#include "program_path.hpp"

namespace kelvoran {

desktop::Json to_json(const AppAutostartState& state) {
  desktop::Json json = desktop::Json::object();
  json["on"] = state.on;
  // The key is always present, with null when there is no refusal.
  json["refusal"] = state.refusal ? desktop::Json(*state.refusal) : desktop::Json(nullptr);
  return json;
}

std::expected<void, std::string> register_autostart(const desktop::AppHandle& app) {
  // A second call keeps the registration already stored and reports success.
  if (app.try_state<AppAutostart>() != nullptr) return {};
  const auto program = program_path();
  if (!program.is_absolute()) return std::unexpected("the program's own path is not known");
  const auto& context = app.context();
  const std::string name = context.config.product_name.empty() ? context.package.name : context.config.product_name;
  app.manage(AppAutostart{desktop::Autostart(context.config.identifier, name, program, {AUTOSTART_ARGUMENT})});
  return {};
}

AppAutostartState app_autostart_read(const desktop::AppHandle& app) {
  const auto enabled = app.state<AppAutostart>().autostart.is_enabled();
  return AppAutostartState{enabled.value_or(false), std::nullopt};
}

std::expected<AppAutostartState, std::string> app_autostart_set(const desktop::AppHandle& app, bool on) {
  const auto current = app_autostart_read(app);
  // Since an unreadable registration reads as off, switching it off does nothing, while switching
  // it on tries to write it.
  if (current.on != on) {
    const auto& autostart = app.state<AppAutostart>().autostart;
    const auto switched = on ? autostart.enable() : autostart.disable();
    if (!switched) return std::unexpected(switched.error());
  }
  return app_autostart_read(app);
}

}  // namespace kelvoran
