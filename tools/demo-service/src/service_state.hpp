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
#include "job_file_marks.hpp"
#include "live_updates.hpp"
#include "pack_catalog.hpp"
#include "request_log.hpp"

namespace demo_service {

// The update as the feed serves it, files already read.
struct PublishedUpdate {
  UpdateRelease release;
  std::string package_name;
  std::shared_ptr<const std::vector<std::uint8_t>> package;
  std::string signature_base64;
};

struct ServiceState {
  explicit ServiceState(std::size_t object_cache_bytes);

  std::string origin;
  Catalog catalog;
  PackCatalog packs;
  JobFileMarks file_marks;  // what the file list's actions changed
  FaultTable faults;
  RequestLog log;
  // Replies that reached their stall point and now hang (the whole head and the bytes before
  // the stall are written).
  std::atomic<std::uint64_t> stalled_replies{0};
  LiveUpdates live_updates;
  ChunkObjectCache chunk_objects;
  std::atomic<bool> hop_available{true};
  std::atomic<std::uint64_t> grants_issued{0};
  // Items per page of "/account/jobs": the service decides it, never the client.
  std::atomic<std::int64_t> listing_page_size;

  std::string control_token;  // random, per server

  void accept_token(std::string token);
  void set_account(Account account);
  Account account() const;
  std::string issue_token();  // a fresh signed JWT for the account, accepted from now on

  void set_update(std::optional<PublishedUpdate> update);
  std::optional<PublishedUpdate> update() const;
  // Whether the request carries "Authorization: Bearer <accepted token>".
  bool authorized(const LoggedRequest& request) const;

  // Encrypts every chunk object of a HOP file into the cache, on all cores; throws
  // std::invalid_argument for a file that is unknown or not offered through HOP.
  void prepare_hop_file(std::int64_t job_id, std::int64_t file_id);

  // Encoded bodies of direct files, by (file id, size, coding).
  std::shared_ptr<const std::vector<std::uint8_t>> encoded_body(std::int64_t file_id, std::uint64_t size,
                                                  const std::string& coding);

 private:
  mutable std::mutex mutex_;
  std::set<std::string> tokens_;
  Account account_;
  std::vector<std::uint8_t> jwt_secret_;
  std::optional<PublishedUpdate> update_;
  std::map<std::tuple<std::int64_t, std::uint64_t, std::string>, std::shared_ptr<const std::vector<std::uint8_t>>>
      encoded_;
};

}  // namespace demo_service
