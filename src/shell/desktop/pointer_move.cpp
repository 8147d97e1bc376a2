#include "shell/desktop/pointer_move.h"

namespace varnek::shell::desktop {
namespace {

// The move under way, kept on the window until the button is released: where the window and
// the pointer were when it began.
const char* const kMove = "varnek-pointer-move";

struct PointerMove {
  GdkSeat* seat;
  int window_x;
  int window_y;
  int pointer_x;
  int pointer_y;
};

gboolean follow_pointer(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  const auto* move = static_cast<const PointerMove*>(g_object_get_data(G_OBJECT(widget), kMove));
  if (move == nullptr) return FALSE;
  gtk_window_move(GTK_WINDOW(widget),
                  move->window_x + static_cast<int>(event->x_root) - move->pointer_x,
                  move->window_y + static_cast<int>(event->y_root) - move->pointer_y);
  return TRUE;
}

gboolean end_move(GtkWidget* widget, GdkEvent*, gpointer) {
  const auto* move = static_cast<const PointerMove*>(g_object_get_data(G_OBJECT(widget), kMove));
  if (move == nullptr) return FALSE;
  gdk_seat_ungrab(move->seat);
  g_object_set_data(G_OBJECT(widget), kMove, nullptr);
  return FALSE;
}

}  // namespace

void move_with_pointer(GtkWindow* window, GdkSeat* seat, GdkDevice* pointer) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window == nullptr) return;
  GdkModifierType held = static_cast<GdkModifierType>(0);
  gdk_device_get_state(pointer, gdk_window, nullptr, &held);
  const auto buttons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
  if ((held & buttons) == 0) return;
  PointerMove move{seat, 0, 0, 0, 0};
  gtk_window_get_position(window, &move.window_x, &move.window_y);
  gdk_device_get_position(pointer, nullptr, &move.pointer_x, &move.pointer_y);
  if (gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_POINTER, FALSE, nullptr, nullptr, nullptr,
                    nullptr) != GDK_GRAB_SUCCESS) {
    return;
  }
  // A move begun while another is under way takes its place; the window's end frees it.
  g_object_set_data_full(G_OBJECT(widget), kMove, g_memdup2(&move, sizeof move), g_free);
  if (g_signal_handler_find(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                            reinterpret_cast<gpointer>(follow_pointer), nullptr) != 0) {
    return;
  }
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(follow_pointer), nullptr);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(end_move), nullptr);
  g_signal_connect(widget, "grab-broken-event", G_CALLBACK(end_move), nullptr);
  g_signal_connect(widget, "unmap-event", G_CALLBACK(end_move), nullptr);
}

}  // namespace varnek::shell::desktop
