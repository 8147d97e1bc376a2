#include "capture/screenshot_locate.h"

#include <chrono>
#include <cmath>

#include "capture/game_capture.h"
#include "capture/marker.h"
#include "position/last_position.h"
#include "position/position_events.h"

namespace varnek::capture {
namespace {

std::uint64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

void announce_position(const shell::AppHandle& app, double x, double y, std::uint64_t nonce) {
  position::record_last_position(x, y, 0.0);
  (void)position::emit_auto_pin_position(app, {x, y, 0.0, "screenshot"});
  (void)position::emit_auto_pin_recenter(app, {x, y, "screenshot", nonce});
  (void)position::emit_screenshot_result(app, {true, std::nullopt, std::nullopt, nonce});
}

void announce_failure(const shell::AppHandle& app, LocateOutcome outcome, std::uint64_t nonce) {
  position::ScreenshotResult result{false, std::nullopt, std::nullopt, nonce};
  if (outcome == LocateOutcome::CalibrationOff) {
    result.reason = "calibration_off";
    result.user_message =
        "Pin found but outside the expected map area. The screen-capture calibration may need "
        "adjusting for your resolution.";
  } else {
    result.reason = "no_map_detected";
    result.user_message = "In-game map closed. Open the in-game map (M) to get current location.";
  }
  (void)position::emit_screenshot_result(app, result);
}

}  // namespace

Result<ScreenshotCaptureResult> capture_and_locate(const shell::AppHandle& app,
                                                   bool allow_screen_fallback) {
  const std::uint64_t started_ms = wall_clock_ms();
  auto capture = capture_scum_window(allow_screen_fallback);
  if (!capture) return std::move(capture).take_error();

  ScreenshotCaptureResult result;
  result.width = capture->image.width;
  result.height = capture->image.height;
  result.captured_at_ms = started_ms;
  result.source_window = std::move(capture->source_window);
  result.fallback_reason = std::move(capture->fallback_reason);

  const MarkerLocate locate = locate_marker(capture->image);
  if (locate.marker) {
    result.marker_pixel_x = static_cast<std::uint32_t>(std::round(locate.marker->centre_x));
    result.marker_pixel_y = static_cast<std::uint32_t>(std::round(locate.marker->centre_y));
    result.marker_blob_size = locate.marker->size;
  }
  if (locate.outcome == LocateOutcome::Located) {
    result.detected_x = locate.world_x;
    result.detected_y = locate.world_y;
    announce_position(app, locate.world_x, locate.world_y, started_ms);
  } else {
    announce_failure(app, locate.outcome, started_ms);
  }
  return result;
}

}  // namespace varnek::capture
