/*
 * Opens the native file dialog, plays the user on the GTK chooser it shows, and checks what the
 * caller is told. Everything runs on one thread: the helpers turn the default GLib main context
 * until the chooser is visible, and again until the callback has stored a result. Each test gets a
 * temporary folder of its own to browse.
 */
#include "desktop/gtk/native_file_dialog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace fs = std::filesystem;
using desktop::OpenDialogOptions;

namespace {

// Without a desktop portal the native chooser is a GTK dialog of this process; the test plays
// the user on it.
GtkFileChooserDialog* shown_chooser() {
  // The caller owns the list but not the windows in it, so only the list is freed. If several
  // choosers are visible, the last one in the list is returned.
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooserDialog* found = nullptr;
  for (GList* it = windows; it != nullptr; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(it->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Each iteration may sleep until an event arrives, so the wait uses no busy loop, but it has no
// time limit either.
GtkFileChooserDialog* wait_for_chooser() {
  GtkFileChooserDialog* dialog = nullptr;
  while ((dialog = shown_chooser()) == nullptr) g_main_context_iteration(nullptr, TRUE);
  return dialog;
}

class NativeFileDialogTest : public testing::Test {
 protected:
  // The environment is set before GTK is initialized, so that GTK starts up with it.
  void SetUp() override {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_USE_PORTAL", "0", 1);
    if (!gtk_init_check(nullptr, nullptr)) FAIL() << "no display: the tests need one (scripts/test starts its own)";
    // mkdtemp writes the final name into its argument, which therefore has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/file-dialog-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ / "Downloads");
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and root_ is still empty if that happened before the
    // folder was made.
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Opens the dialog, lets `act` answer it, and gives what the caller was told.
  std::optional<std::vector<std::string>> answer(OpenDialogOptions options,
                                                 const std::function<void(GtkFileChooserDialog*)>& act) {
    auto dialog = desktop::create_native_file_dialog();
    std::optional<std::vector<std::string>> result;
    // The callback writes to a local by reference. That holds because this function does not
    // return before result is set.
    dialog->open(std::move(options), [&](std::vector<std::string> chosen) { result = std::move(chosen); });
    GtkFileChooserDialog* chooser = wait_for_chooser();
    act(chooser);
    while (!result) g_main_context_iteration(nullptr, TRUE);
    return result;
  }

  fs::path root_;
};

TEST_F(NativeFileDialogTest, FolderModeAnswersTheChosenFolder) {
  OpenDialogOptions options;
  options.directory = true;
  options.default_path = root_.string();
  auto chosen = answer(options, [&](GtkFileChooserDialog* chooser) {
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    // The user opens "Downloads" and accepts: with nothing selected inside, that folder is the answer.
    std::string downloads = (root_ / "Downloads").string();
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), downloads.c_str());
    // The chooser changes folder asynchronously, so the main context is turned until the chooser
    // itself reports the new folder. Accepting earlier could answer with the old one.
    for (;;) {
      gchar* current = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      bool there = current != nullptr && downloads == current;
      g_free(current);
      if (there) break;
      g_main_context_iteration(nullptr, TRUE);
    }
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  });
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->size(), 1u);
  EXPECT_EQ(desktop::open_dialog_answer(options, *chosen), (root_ / "Downloads").string());
}

TEST_F(NativeFileDialogTest, CancelAnswersNothing) {
  OpenDialogOptions options;
  options.directory = true;
  auto chosen = answer(options, [](GtkFileChooserDialog* chooser) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  });
  // An empty list inside a set optional means that the dialog was answered with nothing chosen.
  // open_dialog_answer turns that into JSON null.
  ASSERT_TRUE(chosen.has_value());
  EXPECT_TRUE(chosen->empty());
  EXPECT_TRUE(desktop::open_dialog_answer(options, *chosen).is_null());
}

}  // namespace
