/*
 * Holds the shared state of one server and the operations that need more than a plain field:
 * tokens, the account, the published update and prepared file bodies. One mutex guards the tokens,
 * account, update and encoded bodies, and it is held only for short lookups and assignments, not
 * for compression or encryption. The signing secret is set in the constructor and only read
 * afterwards, so it needs no lock.
 */
#include "service_state.hpp"

#include <chrono>
#include <thread>

#include <kelvoran_hop/protocol.hpp>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base64url.hpp"
#include "content_encoding.hpp"
#include "jobs_listing.hpp"
#include "demo_service/file_content.hpp"

namespace demo_service {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) throw std::runtime_error("RAND_bytes failed");
  return out;
}

std::string b64url(std::string_view text) {
  return base64url_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

ServiceState::ServiceState(std::size_t object_cache_bytes)
    : chunk_objects(object_cache_bytes), listing_page_size(LISTING_PAGE_SIZE), jwt_secret_(random_bytes(32)) {
  // 24 random bytes encode to 32 base64url characters, with no padding because 24 is a multiple of
  // three.
  control_token = base64url_encode(random_bytes(24));
}

void ServiceState::set_account(Account account) {
  std::lock_guard lock(mutex_);
  account_ = std::move(account);
}

Account ServiceState::account() const {
  std::lock_guard lock(mutex_);
  return account_;
}

// account() and accept_token() each lock mutex_, which is not recursive, so this method must not
// hold it while calling them.
std::string ServiceState::issue_token() {
  const Account who = account();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const nlohmann::json header{{"alg", "HS256"}, {"typ", "JWT"}};
  // The token expires 30 * 24 * 3600 = 2,592,000 seconds after it is issued. The random jti makes
  // two tokens issued in the same second differ.
  const nlohmann::json payload{{"sub", who.user_id}, {"roles", who.roles},  {"name", who.name},
                               {"email", who.email}, {"iat", now},          {"exp", now + 30 * 24 * 3600},
                               {"jti", base64url_encode(random_bytes(9))}};
  const std::string signing_input = b64url(header.dump()) + "." + b64url(payload.dump());
  std::uint8_t mac[32];
  std::size_t mac_len = 0;
  // HS256 signs the encoded text "header.payload", so the MAC must cover exactly the string that
  // goes into the token.
  EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, jwt_secret_.data(), jwt_secret_.size(),
            reinterpret_cast<const std::uint8_t*>(signing_input.data()), signing_input.size(), mac,
            sizeof mac, &mac_len);
  std::string token = signing_input + "." + base64url_encode(std::span(mac, mac_len));
  accept_token(token);
  return token;
}

void ServiceState::set_update(std::optional<PublishedUpdate> update) {
  std::lock_guard lock(mutex_);
  update_ = std::move(update);
}

std::optional<PublishedUpdate> ServiceState::update() const {
  std::lock_guard lock(mutex_);
  return update_;
}

void ServiceState::accept_token(std::string token) {
  std::lock_guard lock(mutex_);
  tokens_.insert(std::move(token));
}

bool ServiceState::authorized(const LoggedRequest& request) const {
  const auto value = request.header("Authorization");
  if (!value || !value->starts_with("Bearer ")) return false;
  std::lock_guard lock(mutex_);
  // 7 is the length of "Bearer ". Membership in tokens_ alone decides, so a string given to
  // accept_token counts even if it is not a JWT.
  return tokens_.contains(value->substr(7));
}

void ServiceState::prepare_hop_file(std::int64_t job_id, std::int64_t file_id) {
  const auto entry = catalog.file(job_id, file_id);
  const auto key = entry ? base64url_decode(entry->hop_key) : std::nullopt;
  if (!entry || !entry->hop || !key || key->size() != 32) {
    throw std::invalid_argument("not a HOP file with a valid key");
  }
  FileKey file_key{};
  std::copy(key->begin(), key->end(), file_key.begin());
  // Rounds up: a file one byte longer than a chunk gives 2, a file of exactly one chunk gives 1,
  // and an empty file gives 0, so the workers find nothing to do.
  const std::uint64_t chunks =
      (entry->size + kelvoran_hop::HOP_CHUNK_SIZE - 1) / kelvoran_hop::HOP_CHUNK_SIZE;
  // The workers use this counter by reference. It is declared before them, so the jthreads are
  // destroyed, and thereby joined, first; the method returns only when they have finished.
  std::atomic<std::uint64_t> next{0};
  std::vector<std::jthread> workers;
  // At most six workers: the machine is shared with the build and the other tests.
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  for (unsigned i = 0; i < count; ++i) {
    workers.emplace_back([&] {
      // The atomic increment hands each index to exactly one worker, whichever is free next.
      for (std::uint64_t index = next++; index < chunks; index = next++) {
        chunk_objects.get(file_key, entry->file_id, entry->size, index);
      }
    });
  }
}

std::shared_ptr<const std::vector<std::uint8_t>> ServiceState::encoded_body(std::int64_t file_id,
                                                              std::uint64_t size,
                                                              const std::string& coding) {
  const auto id = std::make_tuple(file_id, size, coding);
  {
    std::lock_guard lock(mutex_);
    if (auto it = encoded_.find(id); it != encoded_.end()) return it->second;
  }
  // Built without the lock, so other requests are not held up. Two callers may both build the same
  // body; emplace then keeps the first, and the second caller returns its own copy.
  std::string plain(size, '\0');
  generate_file_bytes(file_id, 0,
                      std::span(reinterpret_cast<std::uint8_t*>(plain.data()), plain.size()));
  // Any coding other than "zstd" is packed as gzip, so callers must pass only codings they mean to
  // serve.
  const std::string packed = coding == "zstd" ? zstd_compress(plain) : gzip_compress(plain);
  auto body = std::make_shared<const std::vector<std::uint8_t>>(packed.begin(), packed.end());
  std::lock_guard lock(mutex_);
  encoded_.emplace(id, body);
  return body;
}

}  // namespace demo_service
