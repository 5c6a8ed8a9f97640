// The grant reader leaves no copy of the key text in memory it hands back: every block freed
// while a grant body is read and its result dropped is searched for the text. This binary
// replaces the global operator new and delete to see those blocks, so it holds only this suite.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kelvoran_hop/hop_session.hpp"
#include "runtime/testing/freed_memory_watch.hpp"

namespace kelvoran_hop {
namespace {

using runtime::testing::FreedMemoryWatch;

constexpr std::string_view KEY_TEXT = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl8";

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
    FreedMemoryWatch::start(KEY_TEXT);
    bool read_back = false;
    {
      auto ready = read_ready(c.body);
      read_back = ready.has_value() && ready->key == KEY_TEXT;
    }
    FreedMemoryWatch::stop();
    EXPECT_EQ(read_back, c.accepted) << c.body;
    EXPECT_EQ(FreedMemoryWatch::freed_with_secret(), 0) << c.body;
    if (c.accepted) {
      EXPECT_GT(FreedMemoryWatch::freed_blocks(), 0) << c.body;  // the result itself was freed and seen
    }
  }
}

}  // namespace
}  // namespace kelvoran_hop
