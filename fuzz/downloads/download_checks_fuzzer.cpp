// The folder and name checks never let a text through that could leave the download folder,
// and the status check names every refused status.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app_downloader/download_paths.hpp"
#include "app_downloader/http_status.hpp"
#include "app_downloader/retry_policy.hpp"

namespace {

// Compares whole pieces between separators of either kind, so "a/../b" and "a\.." match but "a..b"
// does not. The loop admits start == size because a trailing separator leads there: "a/" ends with
// an empty piece.
bool has_parent_component(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find_first_of("/\\", start);
    const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - start);
    if (piece == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool as_name : {false, true}) {
    const bool accepted = as_name ? bool(app_downloader::check_file_name(text))
                                  : bool(app_downloader::check_item_path(text));
    if (!accepted) continue;
    if (has_parent_component(text) || text.contains('\0')) std::abort();
    if (!text.empty() && (text.front() == '/' || text.front() == '\\')) std::abort();
    // Catches drive prefixes such as "C:" and "C:x". The cast matters because isalpha is undefined
    // for negative char values, which arbitrary bytes can give.
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
      std::abort();
    }
    // Only names are held to this; an accepted item path may be empty or end in a separator.
    if (as_name && (text.empty() || text.back() == '/' || text.back() == '\\')) std::abort();
  }

  if (size >= sizeof(long)) {
    long status = 0;
    std::memcpy(&status, data, sizeof status);
    const auto result = app_downloader::check_http_status(status);
    if (status >= 200 && status <= 299) {
      if (!result) std::abort();
    } else {
      // The trailing space ends the number, so a message for 4040 cannot pass for 404.
      const std::string prefix = "Failed to download the video. HTTP status: " + std::to_string(status) + " ";
      if (result || !result.error().starts_with(prefix)) std::abort();
      const std::string digits = std::to_string(status);
      // Goes by leading digits, not by range: 503 but also 5 or 4290 must be retryable, while -500
      // begins with a minus sign and must not.
      if (app_downloader::is_retryable_error(result.error()) !=
          (digits.starts_with("408") || digits.starts_with("429") || digits.starts_with("5"))) {
        std::abort();
      }
    }
  }
  return 0;
}
