// Events gathered per window reach the page as one script, in the order they came, and a
// page that went away gets none of them.
#include "../src/event_batch.hpp"

#include <gtest/gtest.h>

namespace desktop::detail {
namespace {

TEST(EventBatch, GathersEachWindowsEventsInOrderIntoOneScript) {
  EventBatch batch;
  EXPECT_TRUE(batch.empty());
  EXPECT_FALSE(batch.take("main").has_value());

  batch.add("main", "PROGRESS", Json{{"done", 1}}, {3});
  batch.add("other", "PROGRESS", 7, {1});
  batch.add("main", "FINISHED", "caf\u00e9", {3, 4});
  EXPECT_FALSE(batch.empty());

  EXPECT_EQ(batch.take("main"),
            "window.__DESKTOP__&&window.__DESKTOP__._events("
            "[[\"PROGRESS\",{\"done\":1},[3]],[\"FINISHED\",\"caf\\u00e9\",[3,4]]])");
  EXPECT_FALSE(batch.take("main").has_value());

  batch.add("gone", "PROGRESS", 1, {2});
  batch.drop("gone");
  const auto rest = batch.take_all();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].first, "other");
  EXPECT_EQ(rest[0].second, "window.__DESKTOP__&&window.__DESKTOP__._events([[\"PROGRESS\",7,[1]]])");
  EXPECT_TRUE(batch.empty());
}

}  // namespace
}  // namespace desktop::detail
