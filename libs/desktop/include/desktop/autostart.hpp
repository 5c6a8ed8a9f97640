#pragma once

// Start at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (default ~/.config/autostart), whose Exec line
// runs the program's own absolute path with the launch arguments.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

class Autostart {
 public:
  // `program` must be absolute; `name` is the entry's display name.
  Autostart(std::string identifier, std::string name, std::filesystem::path program,
            std::vector<std::string> args);

  // The same for the running executable (/proc/self/exe).
  static std::expected<Autostart, std::string> for_this_program(std::string identifier,
                                                                std::string name,
                                                                std::vector<std::string> args);

  std::filesystem::path entry_path() const;

  // True when the entry exists and is not switched off (Hidden=true or
  // X-GNOME-Autostart-enabled=false). An entry that cannot be read is an error.
  std::expected<bool, std::string> is_enabled() const;
  // Writes the entry atomically, creating the folder when missing.
  std::expected<void, std::string> enable() const;
  // Removes the entry; a missing entry is fine.
  std::expected<void, std::string> disable() const;

  // The entry's whole text, as enable() writes it.
  std::string entry_text() const;

 private:
  std::string identifier_;
  std::string name_;
  std::filesystem::path program_;
  std::vector<std::string> args_;
};

// $XDG_CONFIG_HOME/autostart, or $HOME/.config/autostart when that is unset or relative.
std::filesystem::path autostart_folder();

// One argument of an Exec value: quoted by the desktop-entry rules when it needs it, "%" doubled,
// then escaped as a string value (so a literal backslash inside quotes becomes four).
std::string exec_argument(std::string_view arg);

// A string value of a desktop entry: backslash, newline, tab and carriage return escaped.
std::string desktop_entry_string(std::string_view value);

}  // namespace desktop
