// The desktop's top-level windows: listing them, reading their titles and owning applications,
// and bringing one to the front. Backends: linux/ (X11, EWMH) and headless/ (scripted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varnek::platform {

// An opaque window identifier of the desktop (an X11 window id on Linux).
using WindowHandle = std::uint64_t;

// The visible top-level windows of other processes, in the system's enumeration order: the
// windows a screenshot may be taken of.
Result<std::vector<WindowHandle>> list_visible_windows();

// Every top-level window, visible or not, in the system's enumeration order.
std::vector<WindowHandle> list_top_level_windows();

// The window's whole title as UTF-8 (invalid sequences already replaced). An error when it cannot
// be read, for instance because the window is gone.
Result<std::string> window_title(WindowHandle window);

// The name of the application that owns the window (its product name where the system keeps one).
Result<std::string> window_application_name(WindowHandle window);

// The top-level window whose title equals the text, compared the way the system compares titles.
std::optional<WindowHandle> find_window_by_title(std::string_view title);

// Asks the system to make the window the foreground one; false when it refused.
bool set_foreground_window(WindowHandle window);

}  // namespace varnek::platform
