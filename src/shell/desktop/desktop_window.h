// A GTK 3 window holding one WebKitGTK web view: the desktop form of a shell window.
// Every method may be called from any thread; the GTK work runs on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/desktop/always_on_top.h"
#include "shell/desktop/unmanaged_focus.h"
#include "shell/desktop/unmanaged_workspace.h"
#include "shell/window.h"

namespace varnek::shell::desktop {

// What the desktop application keeps for the windows that the window manager does not manage
// (always_on_top.h): their stacking, their workspace and their keyboard focus.
struct UnmanagedWindows {
  AlwaysOnTop stacking;
  UnmanagedWorkspace workspace;
  UnmanagedFocus focus;
};

class DesktopWindow : public Window, public std::enable_shared_from_this<DesktopWindow> {
 public:
  // Main thread only. The page is loaded at once; the content manager carries the bridge. A
  // window always on top from the start is unmanaged, kept by `unmanaged`, which outlives it.
  static std::shared_ptr<DesktopWindow> create(const WindowDefinition& definition,
                                               const std::string& page_url,
                                               WebKitWebContext* context,
                                               WebKitUserContentManager* content,
                                               UnmanagedWindows& unmanaged);
  ~DesktopWindow() override;

  // Called on the main thread once the window is gone (closed by the user or by close()).
  void on_destroyed(std::function<void()> handler) { destroyed_ = std::move(handler); }
  // Main thread only; null once the window is gone.
  WebKitWebView* web_view() const { return view_; }

  std::string label() const override { return label_; }
  std::string url() const override;

  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status close() override;
  Status minimize() override;
  Status toggle_maximize() override;
  Result<bool> is_visible() override;
  Result<WindowInfo> info() override;

  Status set_ignore_cursor_events(bool ignore) override;
  Status set_size(PhysicalSize size) override;
  Status set_position(PhysicalPosition position) override;
  Status set_always_on_top(bool on_top) override;
  Status set_decorations(bool decorations) override;
  Status start_dragging() override;
  Status set_opacity(std::uint8_t alpha) override;

  Status eval(const std::string& script) override;

 private:
  DesktopWindow(std::string label, bool always_on_top)
      : label_(std::move(label)), on_top_(always_on_top) {}
  // Runs fn(window) on the main thread, or fails when the window is already gone.
  template <class F>
  Status with_window(F&& fn);
  int scale() const;
  void forget_widgets();
  // Main thread only, for an unmanaged window: raises it among the kept ones and focuses it.
  void take_focus(GtkWindow* window, guint32 time);
  // Main thread only: shown, and on the current workspace.
  bool shown_here() const;
  // Hides the window, handing the keyboard back first where the window manager would not.
  void withdraw(GtkWindow* window);

  std::string label_;
  bool on_top_;
  // Out of the window manager's hands (see always_on_top.h); null for a managed window.
  UnmanagedWindows* unmanaged_ = nullptr;
  // An unmanaged window hidden by minimize(), until it is shown again.
  bool minimized_ = false;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void()> destroyed_;
};

}  // namespace varnek::shell::desktop
