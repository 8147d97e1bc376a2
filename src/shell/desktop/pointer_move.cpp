#include "shell/desktop/pointer_move.h"

namespace varnek::shell::desktop {
namespace {

// A move of a window with the pointer: where both were when it began.
struct PointerMove {
  GtkWindow* window;
  GdkSeat* seat;
  int window_x;
  int window_y;
  int pointer_x;
  int pointer_y;
};

gboolean follow_pointer(GtkWidget*, GdkEventMotion* event, gpointer data) {
  const auto* move = static_cast<const PointerMove*>(data);
  gtk_window_move(move->window, move->window_x + static_cast<int>(event->x_root) - move->pointer_x,
                  move->window_y + static_cast<int>(event->y_root) - move->pointer_y);
  return TRUE;
}

gboolean end_move(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* move = static_cast<PointerMove*>(data);
  g_signal_handlers_disconnect_by_data(widget, move);
  gdk_seat_ungrab(move->seat);
  delete move;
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
  auto* move = new PointerMove{window, seat, 0, 0, 0, 0};
  gtk_window_get_position(window, &move->window_x, &move->window_y);
  gdk_device_get_position(pointer, nullptr, &move->pointer_x, &move->pointer_y);
  if (gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_POINTER, FALSE, nullptr, nullptr, nullptr,
                    nullptr) != GDK_GRAB_SUCCESS) {
    delete move;
    return;
  }
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(follow_pointer), move);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(end_move), move);
  g_signal_connect(widget, "grab-broken-event", G_CALLBACK(end_move), move);
  g_signal_connect(widget, "unmap-event", G_CALLBACK(end_move), move);
}

}  // namespace varnek::shell::desktop
