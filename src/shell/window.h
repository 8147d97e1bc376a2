// A webview window of the shell, identified by its label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace varnek::shell {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// The page a window loads: an embedded page of the frontend table, or an absolute URL.
struct WindowUrl {
  enum class Kind { Embedded, External };
  Kind kind = Kind::Embedded;
  std::string value;  // "index.html" for an embedded page, the whole URL otherwise
};

// How a window is built. Sizes are logical pixels.
struct WindowDefinition {
  std::string label;
  WindowUrl url;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
};

// What the shell's read-only window commands report, taken in one go.
struct WindowInfo {
  std::string title;
  double scale_factor = 1.0;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = false;
  bool enabled = true;
  bool always_on_top = false;
  std::string theme = "light";
};

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string label() const = 0;
  virtual std::string url() const = 0;  // the page now shown

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Status close() = 0;
  virtual Status minimize() = 0;
  virtual Status toggle_maximize() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<WindowInfo> info() = 0;

  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  virtual Status set_size(PhysicalSize size) = 0;
  virtual Status set_position(PhysicalPosition position) = 0;
  virtual Status set_always_on_top(bool on_top) = 0;
  virtual Status set_decorations(bool decorations) = 0;
  virtual Status start_dragging() = 0;
  // The whole window's opacity, 0 (invisible) to 255 (opaque).
  virtual Status set_opacity(std::uint8_t alpha) = 0;

  // Runs a script in the window's page; the result is not awaited.
  virtual Status eval(const std::string& script) = 0;
};

}  // namespace varnek::shell
