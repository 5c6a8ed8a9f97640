#include "desktop/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>
#include <utility>

namespace desktop {
namespace {

constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#`()";
constexpr std::string_view GROUP = "[Desktop Entry]";

std::string error_text(std::string_view what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Whether the [Desktop Entry] group switches the entry off.
bool switched_off(std::string_view text) {
  bool in_group = false;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == GROUP;
      continue;
    }
    if (!in_group) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
  }
  return false;
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view text) {
  std::filesystem::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(error_text("could not create", tmp, errno));
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(error_text("could not write", tmp, err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(error_text("could not write", tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(error_text("could not create", path, err));
  }
  return {};
}

}  // namespace

std::filesystem::path autostart_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::filesystem::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/") / ".config" / "autostart";
}

std::string desktop_entry_string(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string exec_argument(std::string_view arg) {
  bool quote = arg.empty() || arg.find_first_of(RESERVED) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return desktop_entry_string(out);
}

Autostart::Autostart(std::string identifier, std::string name, std::filesystem::path program,
                     std::vector<std::string> args)
    : identifier_(std::move(identifier)),
      name_(std::move(name)),
      program_(std::move(program)),
      args_(std::move(args)) {}

std::expected<Autostart, std::string> Autostart::for_this_program(std::string identifier,
                                                                  std::string name,
                                                                  std::vector<std::string> args) {
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("could not find the program's own path: " + ec.message());
  return Autostart(std::move(identifier), std::move(name), std::move(program), std::move(args));
}

std::filesystem::path Autostart::entry_path() const {
  return autostart_folder() / (identifier_ + ".desktop");
}

std::string Autostart::entry_text() const {
  std::string exec = exec_argument(program_.string());
  for (const auto& arg : args_) exec += " " + exec_argument(arg);
  std::string text;
  text += GROUP;
  text += "\nType=Application\nVersion=1.0\nName=" + desktop_entry_string(name_) + "\n";
  text += "Exec=" + exec + "\n";
  text += "Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

std::expected<bool, std::string> Autostart::is_enabled() const {
  auto path = entry_path();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return false;
    return std::unexpected(error_text("could not read", path, err));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;  // EISDIR for a folder in the entry's place
      ::close(fd);
      return std::unexpected(error_text("could not read", path, err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return !switched_off(text);
}

std::expected<void, std::string> Autostart::enable() const {
  if (!program_.is_absolute()) {
    return std::unexpected("the program path is not absolute: " + program_.string());
  }
  std::error_code ec;
  auto folder = autostart_folder();
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected("could not create " + folder.string() + ": " + ec.message());
  return write_file_atomically(entry_path(), entry_text());
}

std::expected<void, std::string> Autostart::disable() const {
  auto path = entry_path();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return std::unexpected(error_text("could not remove", path, errno));
  }
  return {};
}

}  // namespace desktop
