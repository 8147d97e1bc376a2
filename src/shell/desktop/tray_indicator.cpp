#include "shell/desktop/tray_indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>

#include "platform/shared_library.h"

namespace varnek::shell::desktop {
namespace {

constexpr const char* kIconName = "varnek-overlay-tray";

// The indicator library, with the menu-export libraries it links, is opened when the tray is
// built, after the main window exists, so that it does not slow down the program's start.
constexpr const char* kIndicatorLibrary = "libayatana-appindicator3.so.1";

struct Indicator {
  decltype(&app_indicator_new) make = nullptr;
  decltype(&app_indicator_set_icon_theme_path) set_icon_theme_path = nullptr;
  decltype(&app_indicator_set_icon_full) set_icon_full = nullptr;
  decltype(&app_indicator_set_title) set_title = nullptr;
  decltype(&app_indicator_set_menu) set_menu = nullptr;
  decltype(&app_indicator_set_status) set_status = nullptr;
};

Result<Indicator> load_indicator() {
  Result<void*> library = platform::open_library(kIndicatorLibrary);
  if (!library) return std::move(library).take_error();
  void* l = *library;
  Indicator api;
  for (Status bound :
       {platform::bind_function(l, "app_indicator_new", api.make),
        platform::bind_function(l, "app_indicator_set_icon_theme_path", api.set_icon_theme_path),
        platform::bind_function(l, "app_indicator_set_icon_full", api.set_icon_full),
        platform::bind_function(l, "app_indicator_set_title", api.set_title),
        platform::bind_function(l, "app_indicator_set_menu", api.set_menu),
        platform::bind_function(l, "app_indicator_set_status", api.set_status)}) {
    if (!bound) return std::move(bound).take_error();
  }
  return api;
}

// Opened once per process; the shell builds the tray on the main thread only.
const Result<Indicator>& indicator_library() {
  static const Result<Indicator> loaded = load_indicator();
  return loaded;
}

// The indicator names its icon by file, so the built-in image is written out as a PNG in the
// user's runtime folder (replaced whole, so that a second instance never reads half a file).
Result<std::string> write_icon(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return make_error("tray icon image is empty or malformed");
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  gchar* png = nullptr;
  gsize png_size = 0;
  GError* error = nullptr;
  const gboolean encoded =
      gdk_pixbuf_save_to_buffer(pixbuf, &png, &png_size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!encoded) {
    std::string text = std::string("cannot encode the tray icon: ") + error->message;
    g_error_free(error);
    return make_error(text);
  }
  const std::filesystem::path dir =
      std::filesystem::path(g_get_user_runtime_dir()) / "varnek-overlay";
  g_mkdir_with_parents(dir.c_str(), 0700);
  const std::filesystem::path file = dir / (std::string(kIconName) + ".png");
  const gboolean saved =
      g_file_set_contents(file.c_str(), png, static_cast<gssize>(png_size), &error);
  g_free(png);
  if (!saved) {
    std::string text = std::string("cannot write the tray icon: ") + error->message;
    g_error_free(error);
    return make_error(text);
  }
  return dir.string();
}

}  // namespace

Result<std::unique_ptr<TrayIndicator>> TrayIndicator::create(const std::string& id,
                                                             const TrayIcon& tray,
                                                             MenuHandler on_menu) {
  const Result<Indicator>& loaded = indicator_library();
  if (!loaded) return make_error("cannot open the tray indicator library: " + loaded.error());
  const Indicator& api = *loaded;
  auto icon_dir = write_icon(tray.icon);
  if (!icon_dir) return std::move(icon_dir).take_error();

  std::unique_ptr<TrayIndicator> self(new TrayIndicator());
  self->on_menu_ = std::move(on_menu);

  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (const MenuItem& item : tray.menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(entry), "varnek-menu-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                       const char* item_id = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(activated), "varnek-menu-id"));
                       static_cast<TrayIndicator*>(data)->on_menu_(item_id ? item_id : "");
                     }),
                     self.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  self->menu_ = menu;

  AppIndicator* indicator =
      api.make(id.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  api.set_icon_theme_path(indicator, icon_dir->c_str());
  api.set_icon_full(indicator, kIconName, tray.tooltip.c_str());
  api.set_title(indicator, tray.tooltip.c_str());
  api.set_menu(indicator, GTK_MENU(menu));
  api.set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  self->indicator_ = indicator;
  return self;
}

TrayIndicator::~TrayIndicator() {
  if (indicator_) g_object_unref(indicator_);
  if (menu_) g_object_unref(menu_);
}

}  // namespace varnek::shell::desktop
