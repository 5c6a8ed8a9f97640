#pragma once

// The open dialog through GtkFileChooserNative (the desktop portal's chooser where there is one).

#include <functional>
#include <memory>

#include "desktop/file_dialog.hpp"

typedef struct _GtkWindow GtkWindow;

namespace desktop {

// `parent` gives the window the dialog belongs to at the time it opens (null for none).
std::unique_ptr<FileDialog> create_native_file_dialog(std::function<GtkWindow*()> parent = {});

}  // namespace desktop
