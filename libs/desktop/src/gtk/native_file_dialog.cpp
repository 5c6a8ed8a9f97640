/*
 * Opens GTK's native file chooser and reports the chosen paths through a callback. open returns
 * once the dialog is shown; the response signal later collects the paths, releases the dialog and
 * calls done. A heap-allocated Pending carries the dialog and the callback from one to the other.
 * A response other than accept gives an empty list, so the callback hears of a cancelled dialog
 * too.
 */
#include "desktop/gtk/native_file_dialog.hpp"

#include <gtk/gtk.h>

#include <utility>

#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace desktop {
namespace {

struct Pending {
  GtkFileChooserNative* dialog;
  std::function<void(std::vector<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it != nullptr; it = it->next) {
      chosen.emplace_back(static_cast<const char*>(it->data));
    }
    // The list and its strings belong to the caller, so both are freed once copied.
    g_slist_free_full(files, g_free);
  }
  // The callback is moved out before its record is deleted and runs last, so it may open another
  // dialog without meeting released state.
  auto done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  if (done) done(std::move(chosen));
}

class NativeFileDialog final : public FileDialog {
 public:
  explicit NativeFileDialog(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  void open(OpenDialogOptions options, std::function<void(std::vector<std::string>)> done) override {
    // The parent is asked for at each opening, so the dialog attaches to the window of that
    // moment; without one it is not modal.
    GtkWindow* parent = parent_ ? parent_() : nullptr;
    const char* title = !options.title.empty() ? options.title.c_str()
                        : options.directory    ? "Select Folder"
                                               : "Open File";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title, parent, options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (options.default_path) {
      // An existing folder becomes the starting folder; another path is selected as a file, so
      // /tmp/a.txt opens /tmp with a.txt marked.
      if (g_file_test(options.default_path->c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
      } else {
        gtk_file_chooser_set_filename(chooser, options.default_path->c_str());
      }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    // The native dialog is not kept alive by GTK; the reference from its creation is held until
    // on_response drops it.
    auto* pending = new Pending{dialog, std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace

std::unique_ptr<FileDialog> create_native_file_dialog(std::function<GtkWindow*()> parent) {
  return std::make_unique<NativeFileDialog>(std::move(parent));
}

}  // namespace desktop
