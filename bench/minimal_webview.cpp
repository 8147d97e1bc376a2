// The floor the overlay's start-up, idle cost and show are measured against: a GTK window with
// one transparent web view and nothing else, made the way the overlay makes its window "main"
// (realised while hidden, an RGBA visual, a clear page background, a page loaded at once).
// It runs until it is sent SIGTERM.
//
//   minimal_webview              loads a one-line page into the hidden window at once
//   minimal_webview PAGE         loads the page file into a window of the screen's size, kept
//                                hidden; writes "loaded" on its output once the page has loaded
//                                and shows the window on SIGUSR1
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  const char* page = argc > 1 ? argv[1] : nullptr;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal webview");
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, rgba);
  }
  gtk_widget_set_app_paintable(window, TRUE);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  if (page != nullptr) {
    // Over the whole primary monitor, undecorated, as the overlay's window is.
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 1280, 800};
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
  }
  gtk_widget_realize(window);
  if (page == nullptr) {
    webkit_web_view_load_html(view, "<!doctype html><title>minimal</title>", nullptr);
  } else {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event) {
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       std::puts("loaded");
                       std::fflush(stdout);
                     }),
                     nullptr);
    gchar* path = g_canonicalize_filename(page, nullptr);
    gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
    g_free(path);
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
    g_unix_signal_add(
        SIGUSR1,
        +[](gpointer shown) -> gboolean {
          gtk_widget_show(GTK_WIDGET(shown));
          return G_SOURCE_CONTINUE;
        },
        window);
  }
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return 0;
}
