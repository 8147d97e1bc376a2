#include "shell/desktop/unmanaged_workspace.h"

#include <algorithm>

#include "shell/desktop/x11.h"
#include "shell/desktop/x11_windows.h"

namespace varnek::shell::desktop {
namespace {

guint32 current_workspace(GdkDisplay* display) {
  return gdk_x11_screen_get_current_desktop(gdk_display_get_default_screen(display));
}

}  // namespace

UnmanagedWorkspace::UnmanagedWorkspace() : display_(watch_root(on_root_event, this)) {}

UnmanagedWorkspace::~UnmanagedWorkspace() {
  if (display_ == nullptr) return;
  unwatch_root(display_, on_root_event, this);
  for (const Placed& placed : placed_) g_signal_handlers_disconnect_by_data(placed.window, this);
}

void UnmanagedWorkspace::shown(GtkWindow* window) {
  if (display_ == nullptr) return;
  auto found = std::find_if(placed_.begin(), placed_.end(),
                            [window](const Placed& placed) { return placed.window == window; });
  if (found == placed_.end()) {
    g_signal_connect(window, "destroy", G_CALLBACK(forget), this);
    g_signal_connect(window, "unmap", G_CALLBACK(hidden), this);
    found = placed_.insert(placed_.end(), Placed{window, 0, false});
  }
  found->workspace = current_workspace(display_);
  if (found->away) {
    found->away = false;
    gdk_window_show_unraised(gtk_widget_get_window(GTK_WIDGET(window)));
  }
}

bool UnmanagedWorkspace::away(GtkWindow* window) const {
  return std::any_of(placed_.begin(), placed_.end(), [window](const Placed& placed) {
    return placed.window == window && placed.away;
  });
}

GdkFilterReturn UnmanagedWorkspace::on_root_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == PropertyNotify &&
      event->xproperty.atom == gdk_x11_get_xatom_by_name("_NET_CURRENT_DESKTOP")) {
    auto* workspace = static_cast<UnmanagedWorkspace*>(self);
    workspace->follow(current_workspace(workspace->display_));
  }
  return GDK_FILTER_CONTINUE;
}

void UnmanagedWorkspace::follow(guint32 current) {
  for (Placed& placed : placed_) {
    if (!gtk_widget_get_visible(GTK_WIDGET(placed.window))) continue;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(placed.window));
    const bool away = placed.workspace != current;
    if (away == placed.away || gdk_window == nullptr) continue;
    placed.away = away;
    if (away) {
      gdk_window_hide(gdk_window);
    } else {
      gdk_window_show_unraised(gdk_window);
    }
  }
}

void UnmanagedWorkspace::forget(GtkWidget* widget, gpointer self) {
  auto& placed = static_cast<UnmanagedWorkspace*>(self)->placed_;
  placed.erase(std::remove_if(placed.begin(), placed.end(),
                              [widget](const Placed& p) { return GTK_WIDGET(p.window) == widget; }),
               placed.end());
}

// Hidden by the program: it is away from no workspace.
void UnmanagedWorkspace::hidden(GtkWidget* widget, gpointer self) {
  for (Placed& placed : static_cast<UnmanagedWorkspace*>(self)->placed_) {
    if (GTK_WIDGET(placed.window) == widget) placed.away = false;
  }
}

}  // namespace varnek::shell::desktop
