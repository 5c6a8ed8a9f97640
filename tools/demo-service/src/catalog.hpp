// The items and files the stand-in knows, shared by every route.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "demo_service/server.hpp"

namespace demo_service {

class Catalog {
 public:
  void add_item(Item item);
  // Fills missing HOP tokens from the file id before storing.
  void add_file(FileEntry entry);
  void remove_file(std::int64_t job_id, std::int64_t file_id);
  void clear();

  std::optional<FileEntry> file(std::int64_t job_id, std::int64_t file_id) const;
  std::vector<FileEntry> files_of(std::int64_t job_id) const;  // by file id
  std::optional<Item> item(std::int64_t id) const;
  std::vector<Item> items() const;  // by id, items named only by their files included

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, Item> items_;
  std::map<std::pair<std::int64_t, std::int64_t>, FileEntry> files_;
};

// The tokens add_file gives a HOP file that names none.
std::string derived_hop_version(std::int64_t job_id, std::int64_t file_id);
std::string derived_hop_key(std::int64_t job_id, std::int64_t file_id);

}  // namespace demo_service
