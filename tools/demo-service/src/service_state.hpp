// Everything the routes share: the catalog, faults, log, tokens and caches of one server.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalog.hpp"
#include "chunk_objects.hpp"
#include "fault_table.hpp"
#include "request_log.hpp"

namespace demo_service {

struct ServiceState {
  explicit ServiceState(std::size_t object_cache_bytes) : chunk_objects(object_cache_bytes) {}

  std::string origin;
  Catalog catalog;
  FaultTable faults;
  RequestLog log;
  ChunkObjectCache chunk_objects;
  std::atomic<bool> hop_available{true};
  std::atomic<std::uint64_t> grants_issued{0};

  void accept_token(std::string token);
  // Whether the request carries "Authorization: Bearer <accepted token>".
  bool authorized(const LoggedRequest& request) const;

  // Encoded bodies of direct files, by (file id, size, coding).
  std::shared_ptr<const std::vector<std::uint8_t>> encoded_body(std::int64_t file_id, std::uint64_t size,
                                                  const std::string& coding);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> tokens_;
  std::map<std::tuple<std::int64_t, std::uint64_t, std::string>, std::shared_ptr<const std::vector<std::uint8_t>>>
      encoded_;
};

}  // namespace demo_service
