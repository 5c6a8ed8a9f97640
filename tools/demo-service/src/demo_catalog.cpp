/*
 * Fills a server with six fixed items and their fourteen files, then hands over to the pack
 * seeding. Each item is added just before its files, which point back to it through job_id. The
 * items differ in folders, link style, redirects, encoding and pace, so that the direct and HOP
 * routes have one of each to serve.
 */
#include "demo_catalog.hpp"

#include <string>

#include "pack_catalog.hpp"

namespace demo_service {
namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// The same type goes out under two keys, and the status likewise, so a change to one has to be
// made to its twin.
nlohmann::json extra(const char* type, const char* category) {
  return {{"type", type},
          {"job_type", type},
          {"status", "completed"},
          {"status_enum", "completed"},
          {"is_completed", true},
          {"category", category}};
}

}  // namespace

void seed_demo_catalog(Server& server) {
  server.add_item({.id = 101, .title = "Harbour Lights (2024)", .extra = extra("movie", "Movies")});
  // File ids stay unique across items because the generated content depends on the file id alone:
  // two files sharing an id would start with the same bytes.
  server.add_file({.job_id = 101, .file_id = 1011, .name = "Harbour.Lights.2024.1080p.mkv",
                   .size = 24 * MiB + 12345, .hop = true});
  server.add_file({.job_id = 101, .file_id = 1012, .name = "Harbour.Lights.2024.en.srt",
                   .path = "Subs", .size = 48 * KiB + 7, .hop = true});

  server.add_item({.id = 102, .title = "Alpine Trails photo set", .extra = extra("siterip", "Photos")});
  for (int i = 0; i < 4; ++i) {
    // The sizes come out as 2 MiB, 3 MiB + 333, 4 MiB + 666 and 5 MiB + 999; the first two photos
    // go to Part 1, the others to Part 2.
    server.add_file({.job_id = 102, .file_id = 1021 + i,
                     .name = "trail-0" + std::to_string(i + 1) + ".jpg",
                     .path = i < 2 ? "Gallery/Part 1" : "Gallery/Part 2",
                     .size = (2 + i) * MiB + 333 * static_cast<std::uint64_t>(i), .hop = true});
  }

  server.add_item({.id = 103, .title = "Lecture series: Signals", .extra = extra("upload", "Uploads")});
  for (int i = 0; i < 3; ++i) {
    server.add_file({.job_id = 103, .file_id = 1031 + i,
                     .name = "lecture-" + std::to_string(i + 1) + ".mp4",
                     .size = 9 * MiB + 1001 * static_cast<std::uint64_t>(i), .hop = true,
                     .link = LinkStyle::Absolute});
  }

  server.add_item({.id = 104, .title = "Field recordings", .extra = extra("upload", "Uploads")});
  // One redirect makes the direct link /api/jobs/redirect/1/104/1041, which answers with the
  // storage URL.
  server.add_file({.job_id = 104, .file_id = 1041, .name = "dawn-chorus.flac", .size = 6 * MiB,
                   .hop = true, .redirects = 1});
  server.add_file({.job_id = 104, .file_id = 1042, .name = "notes.txt", .size = 3 * KiB,
                   .hop = true, .encoding = Encoding::Gzip});

  // Paced, so that a download of it lasts long enough to watch, stop and restart.
  server.add_item({.id = DEMO_SLOW_ITEM, .title = "Coastal survey footage",
                   .extra = extra("upload", "Uploads")});
  // At 4 MiB per second, one download of the whole file takes about 18 seconds.
  server.add_file({.job_id = DEMO_SLOW_ITEM, .file_id = 1051, .name = "survey-north.mov",
                   .size = 72 * MiB + 4099, .hop = true, .bytes_per_second = DEMO_SLOW_PACE});
  server.add_file({.job_id = DEMO_SLOW_ITEM, .file_id = 1052, .name = "survey-notes.txt",
                   .size = 2 * KiB + 5, .hop = true});

  server.add_item({.id = 106, .title = "Lighthouse keeper interview",
                   .extra = extra("siterip", "Videos")});
  server.add_file({.job_id = 106, .file_id = 1061, .name = "interview.mp4",
                   .size = 5 * MiB + 321, .hop = true});

  seed_demo_packs(server);
}

}  // namespace demo_service
