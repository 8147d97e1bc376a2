#include "capture/screenshot_locate.h"
#include "common/json_write.h"

namespace varnek::capture {
std::string screenshot_capture_result_json(const ScreenshotCaptureResult& result) {
  json::JsonWriter out;
  out.begin_object();
  out.key("path").string(result.path);
  out.key("width").unsigned_integer(result.width);
  out.key("height").unsigned_integer(result.height);
  out.key("captured_at_ms").unsigned_integer(result.captured_at_ms);
  out.key("source_window").string(result.source_window);
  out.key("fallback_reason").optional_string(result.fallback_reason);
  out.key("detected_x").optional_number(result.detected_x);
  out.key("detected_y").optional_number(result.detected_y);
  out.key("marker_pixel_x").optional_unsigned(result.marker_pixel_x);
  out.key("marker_pixel_y").optional_unsigned(result.marker_pixel_y);
  out.key("marker_blob_size").optional_unsigned(result.marker_blob_size);
  out.end_object();
  return out.take();
}

}  // namespace varnek::capture
