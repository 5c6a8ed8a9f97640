/*
 * An item whose URL is_hop_url does not accept is answered with INVALID_SELECTION_ERROR before
 * anything else happens.
 */
#include "app_downloader/hop_item.hpp"

#include "app_downloader/download_selection.hpp"

namespace app_downloader {

runtime::Task<std::expected<void, std::string>> download_hop_item(const FileJob& job) {
  if (!is_hop_url(job.item.url)) co_return std::unexpected(std::string(INVALID_SELECTION_ERROR));
  co_return std::unexpected(std::string("The download could not be prepared. Try again."));
}

}  // namespace app_downloader
