#include "shell/desktop/desktop_window.h"

#include <algorithm>
#include <cmath>

#include "shell/desktop/frame_keeper.h"
#include "shell/desktop/load_error_page.h"
#include "shell/desktop/main_thread.h"
#include "shell/desktop/pointer_move.h"
#include "shell/desktop/x11.h"

namespace varnek::shell::desktop {
namespace {

const char* const kWindowGone = "window not found";
const char* const kNotMaximizable = "a window kept on top of the game cannot be maximized";

int logical(double physical, int scale) {
  return static_cast<int>(std::lround(physical / std::max(scale, 1)));
}

// A transparent window needs an RGBA visual before it is realised, and a page background that
// lets it through; without a compositor the visual is missing and the window stays opaque. Its
// failed navigations are shown on a background of their own.
void make_transparent(GtkWidget* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  show_load_errors_on_tint(view);
}

WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                      "user-content-manager", content, nullptr));
}

guint32 server_time(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
  return GDK_CURRENT_TIME;
}

}  // namespace

std::shared_ptr<DesktopWindow> DesktopWindow::create(const WindowDefinition& definition,
                                                     const std::string& page_url,
                                                     WebKitWebContext* context,
                                                     WebKitUserContentManager* content,
                                                     UnmanagedWindows& unmanaged) {
  std::shared_ptr<DesktopWindow> self(
      new DesktopWindow(definition.label, definition.always_on_top));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebKitWebView* view = new_web_view(context, content);
  self->window_ = window;
  self->view_ = view;

  gtk_window_set_title(GTK_WINDOW(window), definition.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(definition.width),
                              static_cast<int>(definition.height));
  // The web view's size request is the window's minimum inner size.
  gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(definition.min_width.value_or(-1)),
                              static_cast<int>(definition.min_height.value_or(-1)));
  gtk_window_set_resizable(GTK_WINDOW(window), definition.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), definition.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), definition.closable);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), definition.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), definition.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), definition.focus);
  if (definition.transparent) make_transparent(window, view);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  // The handler holds no reference: the app's window list keeps the object alive until the
  // widget is gone, and the handler is disconnected if the object goes first.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* raw = static_cast<DesktopWindow*>(data);
                     auto keep = raw->shared_from_this();
                     raw->forget_widgets();
                     if (raw->destroyed_) raw->destroyed_();
                   }),
                   self.get());

  keep_frames_on_screen(view);

  // A hidden window is realised all the same, so that it exists on the X server from the
  // start and takes its size, position and input shape before it is first shown.
  gtk_widget_realize(window);
  // A window always on top from the start stays above a focused full-screen window too, which
  // the window manager's layers do not promise; one that is not is left to the window manager.
  if (definition.always_on_top && make_unmanaged(GTK_WINDOW(window))) {
    self->unmanaged_ = &unmanaged;
    unmanaged.stacking.keep_on_top(GTK_WINDOW(window), true);
    // The window manager gives an unmanaged window no focus: a click into it does, as clicking
    // does in the managed ones.
    g_signal_connect(view, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) {
                       auto* raw = static_cast<DesktopWindow*>(data);
                       GtkWindow* clicked = GTK_WINDOW(raw->window_);
                       if (!gtk_window_is_active(clicked)) raw->take_focus(clicked, event->time);
                       return FALSE;
                     }),
                     self.get());
  } else {
    gtk_window_set_keep_above(GTK_WINDOW(window), definition.always_on_top);
  }
  webkit_web_view_load_uri(view, page_url.c_str());
  if (definition.visible) gtk_widget_show(window);
  return self;
}

DesktopWindow::~DesktopWindow() {
  GtkWidget* window = window_;
  WebKitWebView* view = view_;
  if (!window) return;
  // Only the pointer's value is used to find the handlers, so this is safe after the object
  // is gone, whichever thread dropped the last reference.
  const void* self = this;
  auto release = [window, view, self] {
    g_signal_handlers_disconnect_by_data(window, const_cast<void*>(self));
    g_signal_handlers_disconnect_by_data(view, const_cast<void*>(self));
    gtk_widget_destroy(window);
  };
  if (on_main_thread()) {
    release();
  } else {
    post_to_main(release);
  }
}

void DesktopWindow::forget_widgets() {
  window_ = nullptr;
  view_ = nullptr;
}

template <class F>
Status DesktopWindow::with_window(F&& fn) {
  return call_on_main([this, &fn]() -> Status {
    if (!window_) return make_error(kWindowGone);
    return fn(GTK_WINDOW(window_));
  });
}

void DesktopWindow::take_focus(GtkWindow* window, guint32 time) {
  unmanaged_->stacking.raise(window);
  unmanaged_->focus.give_focus(window, time);
}

bool DesktopWindow::shown_here() const {
  if (!gtk_widget_get_visible(window_)) return false;
  return unmanaged_ == nullptr || !unmanaged_->workspace.away(GTK_WINDOW(window_));
}

int DesktopWindow::scale() const {
  return window_ ? gtk_widget_get_scale_factor(window_) : 1;
}

std::string DesktopWindow::url() const {
  return call_on_main([this]() -> std::string {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  });
}

Status DesktopWindow::show() {
  return with_window([this](GtkWindow* window) -> Status {
    minimized_ = false;
    gtk_widget_show(GTK_WIDGET(window));
    if (unmanaged_) {
      unmanaged_->workspace.shown(window);
    } else {
      // Window managers drop the stacking hint while a window is unmapped.
      gtk_window_set_keep_above(window, on_top_);
    }
    return {};
  });
}

Status DesktopWindow::hide() {
  return with_window([this](GtkWindow* window) -> Status {
    withdraw(window);
    return {};
  });
}

void DesktopWindow::withdraw(GtkWindow* window) {
  if (unmanaged_) unmanaged_->focus.hand_focus_back(window);
  gtk_widget_hide(GTK_WIDGET(window));
}

Status DesktopWindow::set_focus() {
  return with_window([this](GtkWindow* window) -> Status {
    if (unmanaged_) {
      take_focus(window, server_time(GTK_WIDGET(window)));
    } else {
      gtk_window_present_with_time(window, server_time(GTK_WIDGET(window)));
    }
    return {};
  });
}

Status DesktopWindow::close() {
  return with_window([](GtkWindow* window) -> Status {
    gtk_widget_destroy(GTK_WIDGET(window));
    return {};
  });
}

// No window manager keeps an unmanaged window in its task bar, nor asks it to give the keyboard
// back: minimised, it is hidden until it is shown again.
Status DesktopWindow::minimize() {
  return with_window([this](GtkWindow* window) -> Status {
    if (unmanaged_) {
      withdraw(window);
      minimized_ = true;
    } else {
      gtk_window_iconify(window);
    }
    return {};
  });
}

// An unmanaged window has no window manager to maximize it, and none to tell the size back: its
// size is the one it is given (the overlay takes its monitor's from the start).
Status DesktopWindow::toggle_maximize() {
  return with_window([this](GtkWindow* window) -> Status {
    if (unmanaged_) return make_error(kNotMaximizable);
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return {};
  });
}

Result<bool> DesktopWindow::is_visible() {
  return call_on_main([this]() -> Result<bool> {
    if (!window_) return make_error(kWindowGone);
    return shown_here();
  });
}

Result<WindowInfo> DesktopWindow::info() {
  return call_on_main([this]() -> Result<WindowInfo> {
    if (!window_) return make_error(kWindowGone);
    GtkWindow* window = GTK_WINDOW(window_);
    const int s = scale();
    WindowInfo info;
    const char* title = gtk_window_get_title(window);
    info.title = title ? title : "";
    info.scale_factor = s;
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    info.inner_size = {static_cast<std::uint32_t>(width * s),
                       static_cast<std::uint32_t>(height * s)};
    info.outer_size = info.inner_size;
    if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
      int x = 0;
      int y = 0;
      gdk_window_get_origin(gdk_window, &x, &y);
      info.inner_position = {x * s, y * s};
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk_window, &frame);
      info.outer_position = {frame.x * s, frame.y * s};
      info.outer_size = {static_cast<std::uint32_t>(frame.width * s),
                         static_cast<std::uint32_t>(frame.height * s)};
      const GdkWindowState state = gdk_window_get_state(gdk_window);
      info.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
      info.minimized = minimized_ || (state & GDK_WINDOW_STATE_ICONIFIED);
    }
    info.maximizable = !unmanaged_;
    info.maximized = gtk_window_is_maximized(window);
    info.focused = gtk_window_is_active(window);
    info.decorated = gtk_window_get_decorated(window);
    info.resizable = gtk_window_get_resizable(window);
    info.closable = gtk_window_get_deletable(window);
    info.visible = shown_here();
    info.enabled = gtk_widget_get_sensitive(window_);
    info.always_on_top = on_top_;
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    info.theme = dark ? "dark" : "light";
    return info;
  });
}

Status DesktopWindow::set_ignore_cursor_events(bool ignore) {
  return with_window([this, ignore](GtkWindow* window) -> Status {
    if (ignore && unmanaged_) unmanaged_->focus.hand_focus_back(window);
    // An empty input shape lets every pointer event fall through to the window below; the shape
    // is kept by GTK across unmapping and mapping.
    if (ignore) {
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(GTK_WIDGET(window), empty);
      cairo_region_destroy(empty);
    } else {
      gtk_widget_input_shape_combine_region(GTK_WIDGET(window), nullptr);
    }
    return {};
  });
}

Status DesktopWindow::set_size(PhysicalSize size) {
  return with_window([this, size](GtkWindow* window) -> Status {
    const int s = scale();
    const int width = std::max(1, logical(size.width, s));
    const int height = std::max(1, logical(size.height, s));
    // A window that the user cannot resize takes its size from the default size.
    gtk_window_set_default_size(window, width, height);
    gtk_window_resize(window, width, height);
    // GTK configures a hidden window only when it is shown; the X window follows now, so that
    // it has its size while hidden too.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window && !gtk_widget_get_visible(GTK_WIDGET(window))) {
      gdk_window_resize(gdk_window, width, height);
    }
    return {};
  });
}

Status DesktopWindow::set_position(PhysicalPosition position) {
  return with_window([this, position](GtkWindow* window) -> Status {
    const int s = scale();
    const int x = logical(position.x, s);
    const int y = logical(position.y, s);
    gtk_window_move(window, x, y);
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window && !gtk_widget_get_visible(GTK_WIDGET(window)))
      gdk_window_move(gdk_window, x, y);
    return {};
  });
}

Status DesktopWindow::set_always_on_top(bool on_top) {
  return with_window([this, on_top](GtkWindow* window) -> Status {
    on_top_ = on_top;
    if (unmanaged_) {
      unmanaged_->stacking.keep_on_top(window, on_top);
    } else {
      gtk_window_set_keep_above(window, on_top);
    }
    return {};
  });
}

Status DesktopWindow::set_decorations(bool decorations) {
  return with_window([decorations](GtkWindow* window) -> Status {
    gtk_window_set_decorated(window, decorations);
    return {};
  });
}

Status DesktopWindow::start_dragging() {
  return with_window([this](GtkWindow* window) -> Status {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return make_error("no pointer device to drag with");
    if (unmanaged_) {
      move_with_pointer(window, seat, pointer);
      return {};
    }
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
    return {};
  });
}

Status DesktopWindow::set_opacity(std::uint8_t alpha) {
  return with_window([alpha](GtkWindow* window) -> Status {
    // The whole window, as the compositor blends it (_NET_WM_WINDOW_OPACITY); GTK's widget
    // opacity would instead repaint the page itself with the alpha.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window) return make_error("window is not realised");
    gdk_window_set_opacity(gdk_window, alpha / 255.0);
    return {};
  });
}

Status DesktopWindow::eval(const std::string& script) {
  return call_on_main([this, script]() -> Status {
    if (!view_) return make_error(kWindowGone);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
  });
}

}  // namespace varnek::shell::desktop
