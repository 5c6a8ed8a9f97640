#include "desktop/dialog_plugin.hpp"

#include "desktop/args.hpp"
#include "desktop/file_dialog.hpp"

namespace desktop {

bool DialogPlugin::handle(const std::string& command, CommandMessage& msg) {
  if (command != "open") return false;
  auto raw = arg_or_reject<std::optional<Json>>(msg, "options");
  if (!raw) return true;
  auto options = parse_open_dialog_options(raw->value_or(nullptr));
  if (!options) {
    msg.responder.reject(invalid_args_error("options", msg.name, options.error()));
    return true;
  }
  Responder responder = msg.responder;
  msg.app.open_dialog(msg.window_label, *options, [responder, options = *options](std::vector<std::string> chosen) {
    responder.resolve(open_dialog_answer(options, chosen));
  });
  return true;
}

}  // namespace desktop
