// The grant reader leaves no copy of the key text in memory it hands back: every block freed
// while a grant body is read and its result dropped is searched for the text. This binary
// replaces the global operator delete to see those blocks, so it holds only this suite.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "kelvoran_hop/hop_session.hpp"

namespace {

constexpr std::string_view KEY_TEXT = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8";
std::atomic<bool> watching{false};
std::atomic<int> freed_with_key{0};
std::atomic<int> freed_blocks{0};

void inspect(void* block) noexcept {
  if (block == nullptr || !watching.load()) return;
  const std::size_t size = malloc_usable_size(block);
  freed_blocks.fetch_add(1);
  if (size >= KEY_TEXT.size() &&
      std::string_view(static_cast<const char*>(block), size).find(KEY_TEXT) != std::string_view::npos)
    freed_with_key.fetch_add(1);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    // Recycled memory may hold the test's own earlier copies; only what the reader writes counts.
    if (watching.load()) std::memset(block, 0, malloc_usable_size(block));
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  inspect(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  inspect(block);
  std::free(block);
}

namespace kelvoran_hop {
namespace {

TEST(ReadyWiping, NoFreedBufferHoldsTheKeyText) {
  const std::string key(KEY_TEXT);
  struct Case {
    std::string body;
    bool accepted;
  };
  // Accepted, refused after the key was read (a repeat, trailing bytes, a bad later member),
  // and a key written with escapes.
  const Case cases[] = {
      {R"({"url":"https://s/x","key":")" + key + R"(","pad":")" + std::string(300, 'p') + "\"}", true},
      {R"({"key":")" + key + R"(","url":"https://s/x","key":"x"})", false},
      {R"({"key":")" + key + R"(","url":"https://s/x"} trailing)", false},
      {R"({"url":"https://s/x","key":")" + key + R"(","n":01})", false},
      {R"({"url":"https://s/x","key":"\u0051)" + key.substr(1) + "\"}", true},
  };
  for (const auto& c : cases) {
    freed_with_key = 0;
    freed_blocks = 0;
    watching = true;
    bool read_back = false;
    {
      auto ready = read_ready(c.body);
      read_back = ready.has_value() && ready->key == KEY_TEXT;
    }
    watching = false;
    EXPECT_EQ(read_back, c.accepted) << c.body;
    EXPECT_EQ(freed_with_key.load(), 0) << c.body;
    if (c.accepted) {
      EXPECT_GT(freed_blocks.load(), 0) << c.body;  // the result itself was freed and seen
    }
  }
}

}  // namespace
}  // namespace kelvoran_hop
