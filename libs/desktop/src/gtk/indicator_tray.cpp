/*
 * Shows a tray icon with a menu through AppIndicator. Creation writes the icon to a temporary
 * folder, builds the menu and publishes the indicator; one shared Indicator owns all of it and its
 * destructor cleans up, also when a later creation step fails. Changes to the tray are posted to
 * the main thread and find their menu item by id there. Clicks travel the other way, from the GTK
 * signal through ActivateData to on_menu_event.
 */
#include "desktop/gtk/indicator_tray.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>
#include <utility>

#include "main_thread_call.hpp"

// GLib's type-check macros are C casts.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace desktop {
namespace {

// Serves both as the PNG's base name and as the icon name given to the indicator; the two must
// match for the panel to find the file.
constexpr const char* ICON_NAME = "tray-icon";

struct Indicator {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  // Borrowed pointers, since the menu owns its widgets. std::less<> lets find search by
  // string_view without building a string.
  std::map<std::string, GtkWidget*, std::less<>> items;
  std::function<void(std::string_view)> on_menu_event;
  std::string icon_folder;

  Indicator() = default;
  Indicator(const Indicator&) = delete;
  Indicator& operator=(const Indicator&) = delete;

  // Creation may stop halfway, so each part is tested before it is released.
  ~Indicator() {
    if (indicator != nullptr) {
      app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator);
    }
    if (menu != nullptr) {
      // Destroying the menu destroys its items and disconnects their click handlers, whose data
      // points back to this object. The unref then gives up the reference taken at creation.
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
    if (!icon_folder.empty()) {
      std::string icon = icon_folder + "/" + ICON_NAME + ".png";
      // The file goes first, because g_rmdir removes only an empty folder.
      g_remove(icon.c_str());
      g_rmdir(icon_folder.c_str());
    }
  }

  GtkWidget* find(std::string_view id) const {
    auto it = items.find(id);
    return it == items.end() ? nullptr : it->second;
  }
};

// Belongs to one menu item's signal connection and is deleted with it. The raw owner pointer holds
// because the owner destroys the menu in its own destructor.
struct ActivateData {
  Indicator* owner;
  std::string id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* d = static_cast<ActivateData*>(data);
  if (d->owner->on_menu_event) d->owner->on_menu_event(d->id);
}

// The indicator protocol names icons by file, so the pixels go to a PNG in a private folder.
std::expected<std::string, std::string> write_icon(const RgbaImage& icon) {
  // A pixel takes four bytes, so a 32 by 32 icon needs exactly 4096. With a shorter buffer the
  // pixbuf below would read past its end. The product is computed in std::size_t, as width times
  // height could overflow a narrower type.
  if (icon.width == 0 || icon.height == 0 ||
      icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) {
    return std::unexpected(std::string("the tray icon is not a complete RGBA image"));
  }
  GError* err = nullptr;
  gchar* folder = g_dir_make_tmp("tray-XXXXXX", &err);
  if (folder == nullptr) {
    std::string msg = std::string("could not create the tray icon folder: ") + err->message;
    g_error_free(err);
    return std::unexpected(msg);
  }
  std::string result(folder);
  g_free(folder);
  // The pixbuf borrows the pixels without copying them and has no destroy function, so the icon
  // must stay alive until the save is done. Rows are packed, width times 4 bytes apart.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  std::string path = result + "/" + ICON_NAME + ".png";
  gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &err, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string msg = std::string("could not write the tray icon: ") + err->message;
    g_error_free(err);
    // A failed save leaves no Indicator to clean up after it, so the folder is removed here.
    g_rmdir(result.c_str());
    return std::unexpected(msg);
  }
  return result;
}

class IndicatorTray final : public Tray {
 public:
  explicit IndicatorTray(std::shared_ptr<Indicator> impl) : impl_(std::move(impl)) {}

  void set_item_text(std::string id, std::string text) override {
    later([id = std::move(id), text = std::move(text)](Indicator& tray) {
      // An id that is not in the menu is ignored.
      if (GtkWidget* item = tray.find(id)) gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
    });
  }

  void set_item_enabled(std::string id, bool enabled) override {
    later([id = std::move(id), enabled](Indicator& tray) {
      if (GtkWidget* item = tray.find(id)) gtk_widget_set_sensitive(item, enabled);
    });
  }

  void set_tooltip(std::string text) override {
    later([text = std::move(text)](Indicator& tray) { app_indicator_set_title(tray.indicator, text.c_str()); });
  }

 private:
  // Changes queued before the tray goes away are dropped with it.
  template <typename F>
  void later(F change) {
    // The closure holds a weak reference, so a queued change does not keep the tray alive; the
    // locked pointer does so while the change runs.
    gtk_detail::call_on_main_thread([weak = std::weak_ptr<Indicator>(impl_), change = std::move(change)] {
      if (auto tray = weak.lock()) change(*tray);
    });
  }

  std::shared_ptr<Indicator> impl_;
};

}  // namespace

std::expected<std::unique_ptr<Tray>, std::string> create_indicator_tray(TraySettings settings) {
  if (settings.id.empty()) return std::unexpected(std::string("the tray needs an id"));
  auto folder = write_icon(settings.icon);
  if (!folder) return std::unexpected(folder.error());

  auto impl = std::make_shared<Indicator>();
  impl->icon_folder = *folder;
  impl->on_menu_event = std::move(settings.on_menu_event);
  impl->menu = gtk_menu_new();
  if (impl->menu == nullptr) return std::unexpected(std::string("could not create the tray menu"));
  // A new menu starts with a floating reference; sinking it makes the Indicator an owner, which
  // the unref in its destructor relies on.
  g_object_ref_sink(impl->menu);
  for (const auto& entry : settings.menu) {
    GtkWidget* widget = entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
    if (widget == nullptr) return std::unexpected("could not create the tray menu item " + entry.id);
    gtk_menu_shell_append(GTK_MENU_SHELL(impl->menu), widget);
    // Separators get no enabled state, no id to find them by and no click handler.
    if (entry.separator) continue;
    gtk_widget_set_sensitive(widget, entry.enabled);
    // emplace keeps the first widget when an id repeats, so later changes reach that one, while
    // clicks on either still report the id.
    if (!entry.id.empty()) impl->items.emplace(entry.id, widget);
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), new ActivateData{impl.get(), entry.id},
                          [](gpointer data, GClosure*) { delete static_cast<ActivateData*>(data); },
                          GConnectFlags{});
  }
  gtk_widget_show_all(impl->menu);

  // Indicators open their menu on any click, the left one included, so menu_on_left_click
  // needs nothing more here.
  impl->indicator = app_indicator_new_with_path(settings.id.c_str(), ICON_NAME,
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder->c_str());
  if (impl->indicator == nullptr) return std::unexpected(std::string("could not create the tray icon"));
  // Panels show the title as the icon's tooltip; the protocol has no separate one.
  app_indicator_set_title(impl->indicator, settings.tooltip.c_str());
  app_indicator_set_menu(impl->indicator, GTK_MENU(impl->menu));
  // Activated last, once title and menu are in place; a new indicator is passive and stays hidden
  // until then.
  app_indicator_set_status(impl->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<Tray>(new IndicatorTray(std::move(impl)));
}

}  // namespace desktop
