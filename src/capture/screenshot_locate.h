// One screenshot locate: capture the game, find the map marker, record and announce the position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app.h"

namespace varnek::capture {

struct ScreenshotCaptureResult {
  std::string path;  // always empty: no image file is written
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t captured_at_ms = 0;  // also the nonce of the call's events
  std::string source_window;
  std::optional<std::string> fallback_reason;
  std::optional<double> detected_x;
  std::optional<double> detected_y;
  std::optional<std::uint32_t> marker_pixel_x;
  std::optional<std::uint32_t> marker_pixel_y;
  std::optional<std::uint32_t> marker_blob_size;
};

// The compact JSON object, keys in declaration order, absent values as null.
std::string screenshot_capture_result_json(const ScreenshotCaptureResult& result);

// Emits "screenshot-result" and, when the marker was located, records the position and emits
// "auto-pin-position" and "auto-pin-recenter" first. Fails only when the capture fails, with the
// capture's error text; nothing is emitted then.
Result<ScreenshotCaptureResult> capture_and_locate(const shell::AppHandle& app,
                                                   bool allow_screen_fallback);

}  // namespace varnek::capture
