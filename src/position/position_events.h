// The position events shared by every way of finding the player: "auto-pin-position",
// "auto-pin-recenter" and "screenshot-result", written as compact JSON objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app.h"

namespace varnek::position {

inline constexpr const char* kAutoPinPositionEvent = "auto-pin-position";
inline constexpr const char* kAutoPinRecenterEvent = "auto-pin-recenter";
inline constexpr const char* kScreenshotResultEvent = "screenshot-result";

struct AutoPinPosition {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::string source;  // "screenshot", "log" or "rcon"
};

struct AutoPinRecenter {
  double x = 0.0;
  double y = 0.0;
  std::string source = "screenshot";
  std::uint64_t nonce = 0;  // milliseconds since the Unix epoch
};

struct ScreenshotResult {
  bool success = false;
  std::optional<std::string> reason;
  std::optional<std::string> user_message;
  std::uint64_t nonce = 0;
};

// Payload JSON, keys in declaration order; a float that is not finite is written null.
std::string to_json(const AutoPinPosition& payload);
std::string to_json(const AutoPinRecenter& payload);
std::string to_json(const ScreenshotResult& payload);

// Each emits its event to all windows; callers drop the error.
Status emit_auto_pin_position(const shell::AppHandle& app, const AutoPinPosition& payload);
Status emit_auto_pin_recenter(const shell::AppHandle& app, const AutoPinRecenter& payload);
Status emit_screenshot_result(const shell::AppHandle& app, const ScreenshotResult& payload);

}  // namespace varnek::position
