#include "capture/screenshot_locate.h"
#include "common/json_write.h"

namespace varnek::capture {
namespace {

template <class T, class Write>
void optional_value(json::JsonWriter& out, const char* key, const std::optional<T>& value,
                    Write write) {
  out.key(key);
  if (value) {
    write(*value);
  } else {
    out.null();
  }
}

}  // namespace

std::string screenshot_capture_result_json(const ScreenshotCaptureResult& result) {
  json::JsonWriter out;
  const auto text = [&](const std::string& v) { out.string(v); };
  const auto number = [&](double v) { out.number(v); };
  const auto count = [&](std::uint32_t v) { out.unsigned_integer(v); };
  out.begin_object();
  out.key("path").string(result.path);
  out.key("width").unsigned_integer(result.width);
  out.key("height").unsigned_integer(result.height);
  out.key("captured_at_ms").unsigned_integer(result.captured_at_ms);
  out.key("source_window").string(result.source_window);
  optional_value(out, "fallback_reason", result.fallback_reason, text);
  optional_value(out, "detected_x", result.detected_x, number);
  optional_value(out, "detected_y", result.detected_y, number);
  optional_value(out, "marker_pixel_x", result.marker_pixel_x, count);
  optional_value(out, "marker_pixel_y", result.marker_pixel_y, count);
  optional_value(out, "marker_blob_size", result.marker_blob_size, count);
  out.end_object();
  return out.take();
}

}  // namespace varnek::capture
