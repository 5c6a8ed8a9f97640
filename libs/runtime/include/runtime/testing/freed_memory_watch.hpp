// Searches freed memory for a secret, for the tests that prove a secret is wiped before its
// memory goes back. Including this header replaces the global operator new and delete of the
// whole binary, so it belongs in the one source file of a test binary that holds only that
// suite.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace runtime::testing {

class FreedMemoryWatch {
 public:
  // From now on every freed block is searched for `secret` (which must outlive the watch).
  // Blocks handed out meanwhile are zeroed first: recycled memory may hold the test's own
  // earlier copies, and only what the code under test writes counts.
  static void start(std::string_view secret) {
    secret_ = secret;
    freed_blocks_ = 0;
    freed_with_secret_ = 0;
    watching_ = true;
  }
  static void stop() { watching_ = false; }

  static bool watching() { return watching_.load(); }
  // Blocks freed while watching, and those of them that still held the secret.
  static int freed_blocks() { return freed_blocks_.load(); }
  static int freed_with_secret() { return freed_with_secret_.load(); }

  static void inspect(void* block) noexcept {
    if (block == nullptr || !watching_.load()) return;
    const std::size_t size = malloc_usable_size(block);
    freed_blocks_.fetch_add(1);
    if (std::string_view(static_cast<const char*>(block), size).find(secret_) != std::string_view::npos)
      freed_with_secret_.fetch_add(1);
  }

 private:
  static inline std::string_view secret_;
  static inline std::atomic<bool> watching_{false};
  static inline std::atomic<int> freed_blocks_{0};
  static inline std::atomic<int> freed_with_secret_{0};
};

}  // namespace runtime::testing

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    if (runtime::testing::FreedMemoryWatch::watching()) std::memset(block, 0, malloc_usable_size(block));
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  runtime::testing::FreedMemoryWatch::inspect(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  runtime::testing::FreedMemoryWatch::inspect(block);
  std::free(block);
}
