#include "shell/desktop/frame_keeper.h"

namespace varnek::shell::desktop {
namespace {

constexpr const char* kStateKey = "varnek-frame-keeper";

// Run in a world of its own, out of the page's reach: resolves once the page has produced two
// frames, so that the first is on the screen.
constexpr const char* kAfterTwoFrames =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";
constexpr const char* kFrameWorld = "varnek-frames";

struct FrameKeeper {
  bool committed = false;  // a document is held, so there is something to draw
  bool pending = false;    // a navigation waits for its answer
  bool drawn = false;      // a frame has been on the screen since the view was mapped
  bool held = false;       // a navigation was stopped until then: load the document again
  gsize probe = 0;         // the frame probe whose answer counts, 0 while none does
  gsize probes = 0;
};

FrameKeeper* keeper_of(gpointer view) {
  return static_cast<FrameKeeper*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

// A probe that fails counts as drawn too: the document is still the one held, and the
// navigation must not wait for good.
void on_frames(GObject* source, GAsyncResult* result, gpointer probe) {
  auto* view = WEBKIT_WEB_VIEW(source);
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, nullptr);
  if (value) g_object_unref(value);
  FrameKeeper* keeper = keeper_of(view);
  if (!keeper || keeper->probe != GPOINTER_TO_SIZE(probe)) return;
  keeper->probe = 0;
  keeper->drawn = true;
  if (!keeper->held) return;
  keeper->held = false;
  webkit_web_view_reload(view);
}

void keep_drawn(WebKitWebView* view, FrameKeeper& keeper) {
  if (!gtk_widget_get_mapped(GTK_WIDGET(view)) || keeper.drawn || !keeper.committed) return;
  if (keeper.pending && !keeper.held) {
    keeper.held = true;
    webkit_web_view_stop_loading(view);
  }
  if (keeper.probe != 0) return;
  keeper.probe = ++keeper.probes;
  webkit_web_view_call_async_javascript_function(view, kAfterTwoFrames, -1, nullptr, kFrameWorld,
                                                 nullptr, nullptr, on_frames,
                                                 GSIZE_TO_POINTER(keeper.probe));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  FrameKeeper& keeper = *keeper_of(view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      keeper.pending = true;
      break;
    case WEBKIT_LOAD_COMMITTED:
      // A new document, and a page that went on by itself: the probe of the last one and
      // a stop made for it no longer count.
      keeper.committed = true;
      keeper.pending = false;
      keeper.held = false;
      keeper.probe = 0;
      break;
    case WEBKIT_LOAD_FINISHED:  // also after a navigation that failed or was stopped
      keeper.pending = false;
      break;
    default:
      break;
  }
  keep_drawn(view, keeper);
}

void on_map(GtkWidget* widget, gpointer) {
  FrameKeeper& keeper = *keeper_of(widget);
  keeper.drawn = false;
  keeper.probe = 0;
  keep_drawn(WEBKIT_WEB_VIEW(widget), keeper);
}

// Hidden, the view draws nothing anyway: a navigation that was stopped goes on at once.
void on_unmap(GtkWidget* widget, gpointer) {
  FrameKeeper& keeper = *keeper_of(widget);
  keeper.drawn = false;
  keeper.probe = 0;
  const bool held = keeper.held;
  keeper.held = false;
  if (held && !gtk_widget_in_destruction(widget)) webkit_web_view_reload(WEBKIT_WEB_VIEW(widget));
}

}  // namespace

void keep_frames_on_screen(WebKitWebView* view) {
  g_object_set_data_full(
      G_OBJECT(view), kStateKey, new FrameKeeper,
      +[](gpointer keeper) { delete static_cast<FrameKeeper*>(keeper); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "map", G_CALLBACK(on_map), nullptr);
  g_signal_connect(view, "unmap", G_CALLBACK(on_unmap), nullptr);
}

}  // namespace varnek::shell::desktop
