/*
 * Drives the dialog plugin through a FakeApp: a test invokes a command with JSON options, the fake
 * backend records the dialog and gives the answer set beforehand, and the test examines the Reply
 * and the recorded dialogs.
 */
#include "desktop/dialog_plugin.hpp"

#include <gtest/gtest.h>

#include "desktop/testing/fake_backend.hpp"

namespace desktop {
namespace {

using testing::FakeApp;

Context dialog_context() {
  Context context;
  context.config.product_name = "Sample";
  context.config.identifier = "org.example.dialog";
  PermissionEntry main_local{ExecutionContext::local, {}, {"main"}, {}, std::nullopt};
  // "save" is permitted as well, so when it fails below the cause is not a missing permission.
  for (const char* key : {"plugin:dialog|open", "plugin:dialog|save"}) context.permissions.allowed[key] = {main_local};
  return context;
}

Builder dialog_builder() {
  Builder builder;
  builder.plugin(std::make_unique<DialogPlugin>());
  return builder;
}

TEST(DialogPlugin, OpenAnswersTheChosenFolderOrNullWhenCancelled) {
  FakeApp app(dialog_builder(), dialog_context());

  // No answer has been set yet, which stands for a cancelled dialog. Cancelling is a successful
  // reply with null, not an error.
  Reply cancelled = app.invoke("plugin:dialog|open", {{"options", {{"directory", true}}}});
  ASSERT_TRUE(cancelled.ok) << cancelled.value;
  EXPECT_TRUE(cancelled.value.is_null());

  app.backend().set_dialog_answer({"/home/u/Downloads"});
  Reply chosen = app.invoke("plugin:dialog|open", {{"options", {{"directory", true}, {"title", "Download folder"}}}});
  ASSERT_TRUE(chosen.ok) << chosen.value;
  EXPECT_EQ(chosen.value, "/home/u/Downloads");

  auto dialogs = app.backend().dialogs();
  // The cancelled dialog was recorded too, so the one with the title is at index 1.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(dialogs[1].directory);
  EXPECT_EQ(dialogs[1].title, "Download folder");

  app.backend().set_dialog_answer({"/a", "/b"});
  Reply many = app.invoke("plugin:dialog|open", {{"options", {{"multiple", true}}}});
  EXPECT_EQ(many.value, Json({"/a", "/b"}));
}

TEST(DialogPlugin, BadOptionsAreRefusedWithoutADialog) {
  FakeApp app(dialog_builder(), dialog_context());
  Reply bad = app.invoke("plugin:dialog|open", {{"options", {{"directory", "yes"}}}});
  ASSERT_FALSE(bad.ok);
  EXPECT_NE(bad.value.get<std::string>().find("options"), std::string::npos) << bad.value;
  EXPECT_NE(bad.value.get<std::string>().find("directory"), std::string::npos) << bad.value;
  // The options are checked before the backend is asked, so a bad one opens no dialog.
  EXPECT_TRUE(app.backend().dialogs().empty());

  Reply save = app.invoke("plugin:dialog|save", Json::object());
  EXPECT_FALSE(save.ok) << "only open is part of this build";
}

}  // namespace
}  // namespace desktop
