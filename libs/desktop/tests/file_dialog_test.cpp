/*
 * Checks the two conversions around an open dialog without showing one: JSON options are parsed
 * into OpenDialogOptions, and the chosen paths become the JSON answer.
 */
#include "desktop/file_dialog.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using desktop::OpenDialogOptions;
using nlohmann::json;

namespace {

TEST(OpenDialogOptions, ReadsTheOptionsTheFrontEndSends) {
  auto folder = desktop::parse_open_dialog_options(json{{"directory", true}});
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->directory);
  EXPECT_FALSE(folder->multiple);

  // An empty "filters" list is accepted along with the options that are checked below.
  auto full = desktop::parse_open_dialog_options(
      json{{"directory", false}, {"multiple", true}, {"title", "Pick"}, {"defaultPath", "/tmp"}, {"filters", json::array()}});
  ASSERT_TRUE(full.has_value());
  EXPECT_TRUE(full->multiple);
  EXPECT_EQ(full->title, "Pick");
  EXPECT_EQ(full->default_path, "/tmp");

  // Null stands for no options at all and gives the defaults.
  auto defaults = desktop::parse_open_dialog_options(nullptr);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_FALSE(defaults->directory);
}

TEST(OpenDialogOptions, AWrongTypeNamesTheKey) {
  const std::pair<json, std::string> cases[] = {
      {json{{"directory", "yes"}}, "directory"},
      {json{{"multiple", 1}}, "multiple"},
      {json{{"title", 5}}, "title"},
      {json{{"defaultPath", false}}, "defaultPath"},
      {json::array(), "options"},
  };
  for (const auto& [options, key] : cases) {
    auto r = desktop::parse_open_dialog_options(options);
    ASSERT_FALSE(r.has_value()) << options;
    // rfind with position 0 can match only at the start, so the error must begin with the key.
    // When the options are an array, that word is "options" itself.
    EXPECT_EQ(r.error().rfind(key, 0), 0u) << r.error();
  }
}

// The `multiple` option decides between one path and a list. Cancelling gives null in both modes,
// never an empty list.
TEST(OpenDialogAnswer, NullWhenCancelledPathOrList) {
  OpenDialogOptions single;
  single.directory = true;
  EXPECT_EQ(desktop::open_dialog_answer(single, {}), json(nullptr));
  EXPECT_EQ(desktop::open_dialog_answer(single, {"/home/u/Downloads"}), json("/home/u/Downloads"));
  OpenDialogOptions many;
  many.multiple = true;
  EXPECT_EQ(desktop::open_dialog_answer(many, {"/a", "/b"}), json({"/a", "/b"}));
  EXPECT_EQ(desktop::open_dialog_answer(many, {}), json(nullptr));
}

}  // namespace
