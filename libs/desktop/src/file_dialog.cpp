/*
 * Turns JSON dialog options into typed ones and the chosen paths back into JSON. A missing or null
 * option keeps its default, while a wrong type ends parsing with an error that names the key.
 */
#include "desktop/file_dialog.hpp"

#include <nlohmann/json.hpp>

namespace desktop {

std::expected<OpenDialogOptions, std::string> parse_open_dialog_options(const nlohmann::json& options) {
  OpenDialogOptions out;
  if (options.is_null()) return out;
  if (!options.is_object()) return std::unexpected(std::string("options: expected an object"));
  // Answers false only for a value of the wrong type; an absent or null key counts as success and
  // leaves the target as it was.
  auto flag = [&](const char* key, bool& into) -> bool {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    into = it->get<bool>();
    return true;
  };
  auto text = [&](const char* key, auto&& store) -> bool {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    store(it->get<std::string>());
    return true;
  };
  if (!flag("directory", out.directory)) return std::unexpected(std::string("directory: expected a boolean"));
  if (!flag("multiple", out.multiple)) return std::unexpected(std::string("multiple: expected a boolean"));
  if (!text("title", [&](std::string s) { out.title = std::move(s); })) {
    return std::unexpected(std::string("title: expected a text"));
  }
  if (!text("defaultPath", [&](std::string s) { out.default_path = std::move(s); })) {
    return std::unexpected(std::string("defaultPath: expected a text"));
  }
  return out;
}

// No choice gives null, multiple gives an array even for a single path, and otherwise the first
// path stands alone as a string.
nlohmann::json open_dialog_answer(const OpenDialogOptions& options, const std::vector<std::string>& chosen) {
  if (chosen.empty()) return nullptr;
  if (options.multiple) return chosen;
  return chosen.front();
}

}  // namespace desktop
