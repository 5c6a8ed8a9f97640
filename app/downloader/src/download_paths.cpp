/*
 * Judges folders, item paths and file names by their text alone, without touching the disk. Item
 * paths and names share one test for leaving the folder, and names must also end in a usable last
 * component.
 */
#include "app_downloader/download_paths.hpp"

namespace app_downloader {
namespace {

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when the text could leave the folder it is joined to.
bool escapes_folder(std::string_view text) noexcept {
  if (text.find('\0') != std::string_view::npos) return true;
  if (!text.empty() && is_separator(text.front())) return true;                  // root prefix
  // Needs no separator after the colon, so C:clip is refused as well as C:/clip.
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return true;  // drive
  // Whole components are compared: a/../b is refused even though it would stay inside, while a..b
  // passes.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    if (text.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string_view last_component(std::string_view text) noexcept {
  std::size_t start = text.size();
  while (start > 0 && !is_separator(text[start - 1])) --start;
  return text.substr(start);
}

}  // namespace

std::expected<void, std::string> check_download_folder(std::string_view folder) {
  if (folder.starts_with('/') && folder.find('\0') == std::string_view::npos) return {};
  return std::unexpected(std::string(DOWNLOAD_FOLDER_ERROR));
}

std::expected<void, std::string> check_item_path(std::string_view path) {
  if (!escapes_folder(path)) return {};
  return std::unexpected(std::string(UNSAFE_PATH_ERROR));
}

std::expected<void, std::string> check_file_name(std::string_view name) {
  if (name.empty()) return std::unexpected(std::string(EMPTY_NAME_ERROR));
  const auto last = last_component(name);
  // sub/clip.mp4 passes. sub/ has an empty last component and sub/. ends in a lone dot, so both
  // are refused.
  if (!escapes_folder(name) && !last.empty() && last != ".") return {};
  return std::unexpected(std::string(UNSAFE_NAME_ERROR));
}

}  // namespace app_downloader
