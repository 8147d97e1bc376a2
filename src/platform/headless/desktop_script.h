// Test-only: the scripted desktop behind the headless windows_list.h, screen_capture.h and
// keyboard.h. A test describes the windows and monitors, runs the code under test, and reads back
// what was asked of the desktop. All access goes through the functions below, which lock.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen_capture.h"
#include "platform/windows_list.h"

namespace varnek::platform::headless {

struct ScriptedWindow {
  WindowHandle handle = 0;
  std::optional<std::string> title;        // none: the title cannot be read
  std::optional<std::string> application;  // none: the application name cannot be read
  bool visible = true;                     // only visible windows are listed for capture
  std::optional<RgbaImage> image;          // none: capturing it fails with capture_error
  std::string capture_error = "the window could not be captured";
  bool accepts_messages = true;  // false: posted key messages are refused
};

struct ScriptedMonitor {
  MonitorHandle handle = 0;
  std::optional<std::string> name;  // none: the name cannot be read
  bool primary = false;
  std::optional<RgbaImage> image;  // none: capturing it fails with capture_error
  std::string capture_error = "the monitor could not be captured";
};

struct PostedKey {
  WindowHandle window = 0;
  KeyAction action = KeyAction::Down;
  VirtualKey key = 0;
  std::uint32_t key_data = 0;
};

struct DesktopScript {
  // In enumeration order; the visible ones are also the capture listing, in the same order.
  // find_window_by_title compares titles exactly.
  std::vector<ScriptedWindow> windows;
  std::optional<std::string> window_list_error;
  std::vector<ScriptedMonitor> monitors;
  std::optional<std::string> monitor_list_error;
  // How many events of each send_input call the queue takes.
  std::size_t input_capacity = std::numeric_limits<std::size_t>::max();

  // Recorded.
  std::vector<PostedKey> posted;  // accepted and refused posts alike
  std::vector<std::vector<KeyInput>> inputs;
  std::vector<WindowHandle> foreground_requests;
  std::size_t title_searches = 0;
  std::size_t enumerations = 0;
  std::size_t visible_listings = 0;
  std::size_t monitor_listings = 0;
  std::vector<WindowHandle> captured_windows;
  std::vector<MonitorHandle> captured_monitors;
  // Every operation above as one line ("post down 77 to 1", "capture window 1", ...), so that a
  // test can check the order of key messages, captures and its own entries.
  std::vector<std::string> journal;
};

// Replaces the whole desktop (recordings included).
void set_desktop(DesktopScript script);
// A copy of the desktop as it is now.
DesktopScript desktop();
// Changes the desktop in place, under its lock.
void edit_desktop(const std::function<void(DesktopScript&)>& change);
// Appends a line to the journal.
void journal(std::string line);

}  // namespace varnek::platform::headless
