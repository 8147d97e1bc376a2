#include "capture/game_capture.h"

#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "platform/screen_capture.h"
#include "platform/windows_list.h"

namespace varnek::capture {
namespace {

std::string read_or_empty(Result<std::string> value) {
  return value ? std::move(value).value() : std::string();
}

// The overlay's own windows carry the product word; they must never be taken for the game.
bool is_game_window(const std::string& title, const std::string& application) {
  const std::string title_lower = ascii::to_lower(title);
  const std::string application_lower = ascii::to_lower(application);
  if (title_lower.find("varnek") != std::string::npos) return false;
  if (application_lower.find("varnek") != std::string::npos) return false;
  if (title_lower == "scum" || std::string_view(title).starts_with("SCUM ")) return true;
  return application_lower.starts_with("scum");
}

Result<std::optional<platform::WindowHandle>> find_game_window() {
  auto windows = platform::list_visible_windows();
  if (!windows) return make_error("failed to list the windows: " + windows.error());
  for (platform::WindowHandle window : *windows) {
    if (is_game_window(read_or_empty(platform::window_title(window)),
                       read_or_empty(platform::window_application_name(window)))) {
      return std::optional<platform::WindowHandle>(window);
    }
  }
  return std::optional<platform::WindowHandle>();
}

Result<GameCapture> capture_game_window(platform::WindowHandle window,
                                        std::vector<std::uint8_t> storage) {
  auto image = platform::capture_window(window, std::move(storage));
  if (!image) return make_error("failed to capture the SCUM window: " + image.error());
  return GameCapture{std::move(image).value(), read_or_empty(platform::window_title(window)),
                     std::nullopt};
}

// A system that marks no monitor primary still has one to show the game on: the first.
platform::MonitorHandle primary_of(const std::vector<platform::MonitorEntry>& monitors) {
  for (const auto& monitor : monitors) {
    if (monitor.primary) return monitor.handle;
  }
  return monitors.front().handle;
}

Result<GameCapture> capture_primary_monitor() {
  auto monitors = platform::list_monitors();
  if (!monitors) return make_error("failed to list the monitors: " + monitors.error());
  if (monitors->empty()) return make_error("no monitors detected");
  const platform::MonitorHandle primary = primary_of(*monitors);
  auto name = platform::monitor_name(primary);
  std::string source =
      (name ? std::move(name).value() : std::string("unknown")) + " (primary monitor)";
  auto image = platform::capture_monitor(primary);
  if (!image) return make_error("failed to capture the primary monitor: " + image.error());
  return GameCapture{std::move(image).value(), std::move(source), monitor_fallback_note()};
}

}  // namespace

std::string monitor_fallback_note() {
  return "SCUM window not found; captured primary monitor instead";
}

Result<GameCapture> capture_scum_window(bool allow_screen_fallback,
                                        std::vector<std::uint8_t> storage) {
  auto window = find_game_window();
  if (!window) return std::move(window).take_error();
  if (*window) return capture_game_window(**window, std::move(storage));
  if (!allow_screen_fallback) {
    return make_error(
        "SCUM window not found. Make sure the game client is running and not minimised.");
  }
  return capture_primary_monitor();
}

}  // namespace varnek::capture
