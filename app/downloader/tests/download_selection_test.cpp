#include "app_downloader/download_selection.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace app_downloader {
namespace {

constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
const std::string TOKEN = "hop:" + std::string(43, 'A');

TauriDownloadItem direct(std::int64_t job, std::int64_t file) {
  return {job, file, "", "f.bin", 0, "https://files.example/f.bin"};
}
TauriDownloadItem hop(std::int64_t job, std::int64_t file) { return {job, file, "", "f.bin", 0, TOKEN}; }
TauriDownloadItem with_url(TauriDownloadItem item, std::string url) {
  item.url = std::move(url);
  return item;
}

TEST(IsValidSelection, FollowsTheRulesForJobsAndSingleFiles) {
  const auto job7 = TauriDownloadId::job(7);
  const struct {
    const char* what;
    TauriDownloadId id;
    std::vector<TauriDownloadItem> items;
    bool hop;
    bool valid;
  } cases[] = {
      {"direct job, direct addresses", job7, {direct(7, 1), direct(7, 2)}, false, true},
      {"direct job, one hop address", job7, {direct(7, 1), hop(7, 2)}, false, false},
      {"direct job, HOP: in capitals is direct", job7, {with_url(direct(7, 1), "HOP:x")}, false, true},
      {"direct job, items of another job", job7, {direct(8, 1)}, false, true},
      {"direct job, file id 0", job7, {direct(7, 0)}, false, true},
      {"hop job, own hop items", job7, {hop(7, 1), hop(7, 2)}, true, true},
      {"hop job, item of job 8", job7, {hop(7, 1), hop(8, 2)}, true, false},
      {"hop job, file id 0", job7, {hop(7, 0)}, true, false},
      {"hop job, negative file id", job7, {hop(7, -1)}, true, false},
      {"hop job, a direct address", job7, {hop(7, 1), direct(7, 2)}, true, false},
      {"hop job, HOP: in capitals", job7, {with_url(hop(7, 1), "HOP:" + std::string(43, 'A'))}, true, false},
      {"empty job, direct", job7, {}, false, true},
      {"empty job, hop", job7, {}, true, true},
      {"AI upscale job", TauriDownloadId::job(-7), {direct(-7, 1)}, false, true},
      {"AI upscale hop job", TauriDownloadId::job(-7), {hop(-7, 1)}, true, true},
      {"file without session", TauriDownloadId::file(7, 12), {hop(7, 12)}, false, false},
      {"file with session", TauriDownloadId::file(7, 12), {hop(7, 12)}, true, true},
      {"file, two items", TauriDownloadId::file(7, 12), {hop(7, 12), hop(7, 12)}, true, false},
      {"file, no item", TauriDownloadId::file(7, 12), {}, true, false},
      {"file, job id 0", TauriDownloadId::file(0, 12), {hop(0, 12)}, true, false},
      {"file, job id -7", TauriDownloadId::file(-7, 12), {hop(-7, 12)}, true, false},
      {"file, file id 0", TauriDownloadId::file(7, 0), {hop(7, 0)}, true, false},
      {"file, smallest file id", TauriDownloadId::file(7, MIN), {hop(7, MIN)}, true, false},
      {"render", TauriDownloadId::file(7, -5), {hop(7, -5)}, true, true},
      {"file, other job file id", TauriDownloadId::file(7, 12), {hop(7, 13)}, true, false},
      {"file, item of another job", TauriDownloadId::file(7, 12), {hop(8, 12)}, true, false},
      {"file, direct address", TauriDownloadId::file(7, 12), {direct(7, 12)}, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_selection(c.id, c.items, c.hop), c.valid) << c.what;
}

}  // namespace
}  // namespace app_downloader
