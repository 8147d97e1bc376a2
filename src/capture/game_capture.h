// Taking the screenshot that player tracking works on: the game client's window, or the primary
// monitor when the caller allows it and no game window is listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/screen_capture.h"

namespace varnek::capture {

struct GameCapture {
  platform::RgbaImage image;
  // The captured window's title, or the monitor's name followed by " (primary monitor)".
  std::string source_window;
  // Set only when the primary monitor was captured in place of the game window.
  std::optional<std::string> fallback_reason;
};

// "SCUM window not found; captured primary monitor instead"
std::string monitor_fallback_note();

// Blocks for the window listing and the capture; keeps nothing between calls. A window's pixels
// are written into storage when it is given (see platform::capture_window).
Result<GameCapture> capture_scum_window(bool allow_screen_fallback,
                                        std::vector<std::uint8_t> storage = {});

}  // namespace varnek::capture
