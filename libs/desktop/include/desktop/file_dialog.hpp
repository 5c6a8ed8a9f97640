#pragma once

// The open dialog behind "plugin:dialog|open": a folder (options.directory) or file chooser.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace desktop {

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::optional<std::string> default_path;
};

// Reads the command's `options` object (the value of the "options" key; missing or null means
// the defaults). Unknown keys are ignored; a key of the wrong type is an error naming it.
std::expected<OpenDialogOptions, std::string> parse_open_dialog_options(const nlohmann::json& options);

// The command's answer: null when cancelled, the path as text, or a list with `multiple`.
nlohmann::json open_dialog_answer(const OpenDialogOptions& options, const std::vector<std::string>& chosen);

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // Main thread. `done` runs on the main thread with the chosen paths, none when cancelled.
  virtual void open(OpenDialogOptions options, std::function<void(std::vector<std::string>)> done) = 0;
};

}  // namespace desktop
