#include "service_state.hpp"

#include "content_encoding.hpp"
#include "demo_service/file_content.hpp"

namespace demo_service {

void ServiceState::accept_token(std::string token) {
  std::lock_guard lock(mutex_);
  tokens_.insert(std::move(token));
}

bool ServiceState::authorized(const LoggedRequest& request) const {
  const auto value = request.header("Authorization");
  if (!value || !value->starts_with("Bearer ")) return false;
  std::lock_guard lock(mutex_);
  return tokens_.contains(value->substr(7));
}

std::shared_ptr<const std::vector<std::uint8_t>> ServiceState::encoded_body(std::int64_t file_id,
                                                              std::uint64_t size,
                                                              const std::string& coding) {
  const auto id = std::make_tuple(file_id, size, coding);
  {
    std::lock_guard lock(mutex_);
    if (auto it = encoded_.find(id); it != encoded_.end()) return it->second;
  }
  std::string plain(size, '\0');
  generate_file_bytes(file_id, 0,
                      std::span(reinterpret_cast<std::uint8_t*>(plain.data()), plain.size()));
  const std::string packed = coding == "zstd" ? zstd_compress(plain) : gzip_compress(plain);
  auto body = std::make_shared<const std::vector<std::uint8_t>>(packed.begin(), packed.end());
  std::lock_guard lock(mutex_);
  encoded_.emplace(id, body);
  return body;
}

}  // namespace demo_service
