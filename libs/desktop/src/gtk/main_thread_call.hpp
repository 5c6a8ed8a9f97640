#pragma once

// Runs a function on the GTK main thread from any thread, in call order.

#include <glib.h>

#include <functional>
#include <utility>

namespace desktop::gtk_detail {

inline void call_on_main_thread(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace desktop::gtk_detail
