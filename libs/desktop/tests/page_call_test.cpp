/*
 * Follows a page's call from JSON text to a typed argument. The parser keeps repeated keys, so
 * that the later steps can notice and refuse them instead of silently using one of the values.
 */
#include "desktop/page_call.hpp"

#include <gtest/gtest.h>

#include "desktop/args.hpp"

namespace desktop {
namespace {

TEST(ParseJsonKeepingRepeats, KeepsEveryMemberInDocumentOrder) {
  auto value = parse_json_keeping_repeats(R"({"z":1,"a":[{"b":1,"b":2}],"z":3,"c":{"d":{}}})");
  ASSERT_TRUE(value.has_value()) << value.error();
  std::vector<std::string> keys;
  for (auto it = value->begin(); it != value->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "z", "c"}));
  const Json& inner = (*value)["a"][0];
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner.begin().value(), 1);
  // Reached by iterator, because a lookup by key could give only one of the two members named "b".
  EXPECT_EQ(std::next(inner.begin()).value(), 2);
  EXPECT_EQ((*value)["c"]["d"], Json::object());
  for (const char* broken : {"", "{\"a\":", "[1,]", "{\"a\":1} x"}) {
    EXPECT_FALSE(parse_json_keeping_repeats(broken).has_value()) << broken;
  }
}

TEST(ReadPageCall, ReadsNameAndArgumentsAndRefusesWhatIsNoCall) {
  auto call = read_page_call(R"({"cmd":"c","args":{"b":1,"a":2,"b":3}})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->name, "c");
  // Three, not two: the repeated "b" is kept at this stage.
  EXPECT_EQ(call->args.size(), 3u);
  auto without = read_page_call(R"({"cmd":"c","args":null})");
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->args, Json::object());
  // Repeating "cmd" or "args" themselves is refused right here, while a repeat inside the
  // arguments is left to read_arg.
  for (const char* refused : {"not json", "[]", R"({"args":{}})", R"({"cmd":1})", R"({"cmd":"a","cmd":"b"})",
                              R"({"cmd":"c","args":{},"args":{}})"}) {
    EXPECT_FALSE(read_page_call(refused).has_value()) << refused;
  }
}

TEST(ReadArg, AKeyGivenTwiceIsRefused) {
  CommandMessage msg;
  msg.name = "c";
  msg.args = read_page_call(R"({"cmd":"c","args":{"on":true,"on":false}})")->args;
  auto on = read_arg<bool>(msg, "on");
  ASSERT_FALSE(on.has_value());
  EXPECT_EQ(on.error(), "invalid args `on` for command `c`: duplicate field `on`");
}

}  // namespace
}  // namespace desktop
