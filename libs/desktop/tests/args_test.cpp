/*
 * Checks how one named value is taken out of a command's JSON arguments, converted to a C++ type,
 * or turned into an error text that names the key, the command and the reason. The tests build a
 * message with call() and hand it to read_arg, or to arg_or_reject, which also answers the caller
 * on failure. The cases go from booleans and integers through optionals, lists and channels to a
 * type that supplies its own reader. Error texts are compared in full, so rewording one in the
 * reader breaks these tests.
 */
#include "desktop/args.hpp"

#include <gtest/gtest.h>

namespace desktop {
namespace {

// Leaves the responder as constructed by default; a test that expects an answer attaches its own
// before use.
CommandMessage call(const char* name, Json args) {
  CommandMessage msg;
  msg.name = name;
  msg.args = std::move(args);
  return msg;
}

TEST(ReadArg, BooleanArgumentErrorsNameKeyCommandAndReason) {
  struct Case {
    Json args;
    std::string error;
  };
  // Nothing is coerced: the text "yes" and the number 1 are both refused as booleans. Arguments
  // that are an array instead of an object count as lacking the key, so the lookup must cope with
  // a non-object.
  const Case cases[] = {
      {Json::object(), "invalid args `on` for command `app_autostart_set`: missing required key `on`"},
      {{{"on", "yes"}},
       "invalid args `on` for command `app_autostart_set`: invalid type: string \"yes\", expected a boolean"},
      {{{"on", 1}}, "invalid args `on` for command `app_autostart_set`: invalid type: integer `1`, expected a boolean"},
      {{{"on", nullptr}}, "invalid args `on` for command `app_autostart_set`: invalid type: null, expected a boolean"},
      {Json::array(), "invalid args `on` for command `app_autostart_set`: missing required key `on`"},
  };
  for (const auto& c : cases) {
    auto result = read_arg<bool>(call("app_autostart_set", c.args), "on");
    ASSERT_FALSE(result) << c.args.dump();
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(read_arg<bool>(call("app_autostart_set", {{"on", true}}), "on"), true);
}

TEST(ReadArg, IntegersAreWholeNumbersInRange) {
  auto read_i64 = [](Json value) { return read_arg<std::int64_t>(call("c", {{"n", value}}), "n"); };
  auto read_u8 = [](Json value) { return read_arg<std::uint8_t>(call("c", {{"n", value}}), "n"); };
  EXPECT_EQ(read_i64(-7).value(), -7);
  // This is 2^53 + 1, which a double cannot hold, so the value must not pass through floating
  // point on its way.
  EXPECT_EQ(read_i64(9007199254740993LL).value(), 9007199254740993LL);
  EXPECT_FALSE(read_i64(1.5));
  EXPECT_FALSE(read_i64("5"));
  // 2^64 - 1 fits only an unsigned 64-bit integer; a plain cast would turn it into -1 instead of
  // failing.
  EXPECT_FALSE(read_i64(18446744073709551615ULL));
  EXPECT_EQ(read_u8(255).value(), 255);
  // One past the top of the range: a narrowing cast would give 0 here, and 255 for the -1 below.
  EXPECT_FALSE(read_u8(256));
  EXPECT_FALSE(read_u8(-1));
}

TEST(ReadArg, OptionalTakesMissingAndNullAsNothing) {
  using Text = std::optional<std::string>;
  EXPECT_EQ(read_arg<Text>(call("c", Json::object()), "hopSession").value(), std::nullopt);
  EXPECT_EQ(read_arg<Text>(call("c", {{"hopSession", nullptr}}), "hopSession").value(), std::nullopt);
  EXPECT_EQ(read_arg<Text>(call("c", {{"hopSession", "t"}}), "hopSession").value(), "t");
  // Optional forgives only a missing key or null. A wrong type still fails, with the wording of
  // the inner type.
  auto wrong = read_arg<Text>(call("c", {{"hopSession", 3}}), "hopSession");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid args `hopSession` for command `c`: invalid type: integer `3`, expected a string");
}

TEST(ReadArg, ListsStopAtTheFirstBadElement) {
  // The two good numbers before "x" are dropped, and the error names the key and the bad value but
  // not its position.
  auto list = read_arg<std::vector<std::int64_t>>(call("c", {{"ids", {1, 2, "x"}}}), "ids");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "invalid args `ids` for command `c`: invalid type: string \"x\", expected a signed integer");
  EXPECT_EQ(read_arg<std::vector<std::int64_t>>(call("c", {{"ids", {1, 2}}}), "ids").value(),
            (std::vector<std::int64_t>{1, 2}));
}

TEST(ReadArg, ChannelsTravelAsTheirMarkedId) {
  EXPECT_EQ(Channel::parse_id("__CHANNEL__:42"), 42u);
  // In turn: no digits after the marker, a stray character after the digits, no marker, a bare
  // number, and null.
  for (Json bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:4x"), Json("42"), Json(42), Json(nullptr)})
    EXPECT_EQ(Channel::parse_id(bad), std::nullopt) << bad.dump();
  auto msg = call("install_update", {{"onEvent", "nope"}});
  auto channel = read_arg<Channel>(msg, "onEvent");
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error(),
            "invalid args `onEvent` for command `install_update`: invalid type: string \"nope\", expected a channel");
}

struct Point {
  int x = 0;
};

}  // namespace

// A specialization cannot be declared inside the unnamed namespace, so that namespace is closed
// above and reopened below. It must also come before the first read_arg<Point>.
template <>
struct ArgReader<Point> {
  // Returns only the bare reason; the text with the key and command is put in front of it by
  // read_arg.
  static std::expected<Point, std::string> read(const Json& value) {
    if (!value.is_object() || !value.contains("x")) return std::unexpected(std::string("missing field `x`"));
    return Point{value["x"].get<int>()};
  }
};

namespace {

TEST(ReadArg, ApplicationTypesBringTheirOwnReader) {
  EXPECT_EQ(read_arg<Point>(call("c", {{"p", {{"x", 3}}}}), "p")->x, 3);
  auto missing = read_arg<Point>(call("c", {{"p", Json::object()}}), "p");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `p` for command `c`: missing field `x`");
}

TEST(ReadArg, ArgOrRejectAnswersTheCallWithTheError) {
  std::optional<Reply> answer;
  auto msg = call("app_autostart_set", {{"on", "yes"}});
  // The handler writes to `answer` by reference; `answer` is declared before `msg` and so outlives
  // it.
  msg.responder = Responder(msg.name, [&](Reply reply) { answer = std::move(reply); });
  // An empty result means the error reply has already gone out, so the checks below need no
  // waiting.
  EXPECT_EQ(arg_or_reject<bool>(msg, "on"), std::nullopt);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value,
            "invalid args `on` for command `app_autostart_set`: invalid type: string \"yes\", expected a boolean");
}

}  // namespace
}  // namespace desktop
