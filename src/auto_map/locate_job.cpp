#include "auto_map/locate_job.h"

#include <charconv>
#include <thread>

#include "capture/screenshot_locate.h"
#include "capture/window_text.h"
#include "common/ascii.h"
#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "platform/windows_list.h"

namespace varnek::auto_map {
namespace {

using std::chrono::milliseconds;

constexpr platform::VirtualKey kMapKey = 0x4D;  // M
// Repeat count 1 and scan code 0x32; the key-up adds "previously down" and "being released".
constexpr std::uint32_t kMapKeyDownData = 0x00320001;
constexpr std::uint32_t kMapKeyUpData = 0xC0320001;

// Looks at one window of the enumeration: true to go on, false once the game window is found.
bool find_scum_window_proc(platform::WindowHandle window,
                           std::optional<platform::WindowHandle>& found) {
  const auto title = capture::read_window_text(window);
  if (!title) return true;
  const std::string lower = ascii::to_lower(*title);
  if (lower == "scum" || lower.starts_with("scum ")) {
    found = window;
    return false;
  }
  return true;
}

std::optional<platform::WindowHandle> find_game_window() {
  std::optional<platform::WindowHandle> found;
  for (platform::WindowHandle window : platform::list_top_level_windows()) {
    if (!find_scum_window_proc(window, found)) break;
  }
  return found;
}

// The game reads its map key from its own message queue, so the window keeps its place.
bool post_map_key(platform::WindowHandle window, const Pause& pause) {
  const bool down =
      platform::post_key_message(window, platform::KeyAction::Down, kMapKey, kMapKeyDownData);
  pause(milliseconds(30));
  const bool up =
      platform::post_key_message(window, platform::KeyAction::Up, kMapKey, kMapKeyUpData);
  return down && up;
}

void locate_failure(const shell::AppHandle& app, std::uint64_t nonce, std::string message) {
  (void)emit_locate_result(
      app, {false, std::nullopt, std::nullopt, std::nullopt, std::move(message), nonce});
}

std::string two_decimals(double value) {
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, written.ptr);
}

}  // namespace

std::string coords_text(double x, double y) {
  return "X=" + two_decimals(x / 100) + " Y=" + two_decimals(y / 100);
}

void locate_job(shell::AppHandle app, std::uint64_t nonce, const Pause& pause) {
  const auto window = find_game_window();
  if (!window) {
    locate_failure(app, nonce, "SCUM game not found. Make sure it is running and not minimised.");
    return;
  }

  // A window that refuses the key gets no waits and no closing key: the map never opened.
  auto located = [&] {
    if (!post_map_key(*window, pause)) return capture::capture_and_locate(app, false);
    pause(milliseconds(350));
    auto result = capture::capture_and_locate(app, false);
    pause(milliseconds(200));
    (void)post_map_key(*window, pause);
    return result;
  }();

  if (!located) {
    locate_failure(app, nonce, "Capture failed: " + located.error());
    return;
  }
  if (!located->detected_x || !located->detected_y) {
    locate_failure(app, nonce, "Couldn't read coords. M-map may be obstructed or not yet open.");
    return;
  }
  const double x = *located->detected_x;
  const double y = *located->detected_y;
  std::string text = coords_text(x, y);
  // A clipboard held by another program leaves it as it was; the pages still get the text.
  (void)platform::set_clipboard_text(text);
  std::string message = text + "  (copied)";
  (void)emit_locate_result(app, {true, x, y, std::move(text), std::move(message), nonce});
}

void locate_job(shell::AppHandle app, std::uint64_t nonce) {
  locate_job(std::move(app), nonce, [](milliseconds pause) { std::this_thread::sleep_for(pause); });
}

}  // namespace varnek::auto_map
