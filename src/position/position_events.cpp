#include "position/position_events.h"

#include "common/json_write.h"

namespace varnek::position {

std::string to_json(const AutoPinPosition& payload) {
  json::JsonWriter out;
  out.begin_object();
  out.key("x").number(payload.x);
  out.key("y").number(payload.y);
  out.key("z").number(payload.z);
  out.key("source").string(payload.source);
  out.end_object();
  return out.take();
}

std::string to_json(const AutoPinRecenter& payload) {
  json::JsonWriter out;
  out.begin_object();
  out.key("x").number(payload.x);
  out.key("y").number(payload.y);
  out.key("source").string(payload.source);
  out.key("nonce").unsigned_integer(payload.nonce);
  out.end_object();
  return out.take();
}

std::string to_json(const ScreenshotResult& payload) {
  json::JsonWriter out;
  out.begin_object();
  out.key("success").boolean(payload.success);
  out.key("reason").optional_string(payload.reason);
  out.key("user_message").optional_string(payload.user_message);
  out.key("nonce").unsigned_integer(payload.nonce);
  out.end_object();
  return out.take();
}

Status emit_auto_pin_position(const shell::AppHandle& app, const AutoPinPosition& payload) {
  return app->emit(kAutoPinPositionEvent, to_json(payload));
}

Status emit_auto_pin_recenter(const shell::AppHandle& app, const AutoPinRecenter& payload) {
  return app->emit(kAutoPinRecenterEvent, to_json(payload));
}

Status emit_screenshot_result(const shell::AppHandle& app, const ScreenshotResult& payload) {
  return app->emit(kScreenshotResultEvent, to_json(payload));
}

}  // namespace varnek::position
