// The headless desktop: windows, monitors, captures and key input served from the test's script.
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "platform/headless/desktop_script.h"
#include "platform/keyboard.h"
#include "platform/screen_capture.h"
#include "platform/windows_list.h"

namespace varnek::platform {
namespace {

std::mutex& desktop_mutex() {
  static std::mutex mutex;
  return mutex;
}

headless::DesktopScript& desktop_state() {
  static headless::DesktopScript state;
  return state;
}

template <class F>
auto locked(F&& f) {
  std::lock_guard lock(desktop_mutex());
  return f(desktop_state());
}

const headless::ScriptedWindow* find(const headless::DesktopScript& d, WindowHandle handle) {
  for (const auto& w : d.windows) {
    if (w.handle == handle) return &w;
  }
  return nullptr;
}

const headless::ScriptedMonitor* find_monitor(const headless::DesktopScript& d,
                                              MonitorHandle handle) {
  for (const auto& m : d.monitors) {
    if (m.handle == handle) return &m;
  }
  return nullptr;
}

}  // namespace

namespace headless {

void set_desktop(DesktopScript script) {
  locked([&](DesktopScript& d) { d = std::move(script); });
}

DesktopScript desktop() {
  return locked([](DesktopScript& d) { return d; });
}

void edit_desktop(const std::function<void(DesktopScript&)>& change) {
  locked([&](DesktopScript& d) { change(d); });
}

void journal(std::string line) {
  locked([&](DesktopScript& d) { d.journal.push_back(std::move(line)); });
}

}  // namespace headless

Result<std::vector<WindowHandle>> list_visible_windows() {
  return locked([](headless::DesktopScript& d) -> Result<std::vector<WindowHandle>> {
    ++d.visible_listings;
    d.journal.push_back("list visible windows");
    if (d.window_list_error) return make_error(*d.window_list_error);
    std::vector<WindowHandle> handles;
    for (const auto& w : d.windows) {
      if (w.visible) handles.push_back(w.handle);
    }
    return handles;
  });
}

std::vector<WindowHandle> list_top_level_windows() {
  return locked([](headless::DesktopScript& d) {
    ++d.enumerations;
    d.journal.push_back("enumerate windows");
    std::vector<WindowHandle> handles;
    for (const auto& w : d.windows) handles.push_back(w.handle);
    return handles;
  });
}

Result<std::string> window_title(WindowHandle window) {
  return locked([&](headless::DesktopScript& d) -> Result<std::string> {
    const auto* w = find(d, window);
    if (w == nullptr || !w->title) return make_error("the window title cannot be read");
    return *w->title;
  });
}

Result<std::string> window_application_name(WindowHandle window) {
  return locked([&](headless::DesktopScript& d) -> Result<std::string> {
    const auto* w = find(d, window);
    if (w == nullptr || !w->application) return make_error("the application name cannot be read");
    return *w->application;
  });
}

std::optional<WindowHandle> find_window_by_title(std::string_view title) {
  return locked([&](headless::DesktopScript& d) -> std::optional<WindowHandle> {
    ++d.title_searches;
    d.journal.push_back("find window titled " + std::string(title));
    for (const auto& w : d.windows) {
      if (w.title && *w.title == title) return w.handle;
    }
    return std::nullopt;
  });
}

bool set_foreground_window(WindowHandle window) {
  return locked([&](headless::DesktopScript& d) {
    d.foreground_requests.push_back(window);
    d.journal.push_back("foreground " + std::to_string(window));
    return find(d, window) != nullptr;
  });
}

Result<RgbaImage> capture_window(WindowHandle window, std::vector<std::uint8_t> /*storage*/) {
  return locked([&](headless::DesktopScript& d) -> Result<RgbaImage> {
    d.captured_windows.push_back(window);
    d.journal.push_back("capture window " + std::to_string(window));
    const auto* w = find(d, window);
    if (w == nullptr) return make_error("the window no longer exists");
    if (!w->image) return make_error(w->capture_error);
    return *w->image;
  });
}

Result<std::vector<MonitorEntry>> list_monitors() {
  return locked([](headless::DesktopScript& d) -> Result<std::vector<MonitorEntry>> {
    ++d.monitor_listings;
    d.journal.push_back("list monitors");
    if (d.monitor_list_error) return make_error(*d.monitor_list_error);
    std::vector<MonitorEntry> entries;
    for (const auto& m : d.monitors) entries.push_back({m.handle, m.primary});
    return entries;
  });
}

Result<std::string> monitor_name(MonitorHandle monitor) {
  return locked([&](headless::DesktopScript& d) -> Result<std::string> {
    const auto* m = find_monitor(d, monitor);
    if (m == nullptr || !m->name) return make_error("the monitor name cannot be read");
    return *m->name;
  });
}

Result<RgbaImage> capture_monitor(MonitorHandle monitor) {
  return locked([&](headless::DesktopScript& d) -> Result<RgbaImage> {
    d.captured_monitors.push_back(monitor);
    d.journal.push_back("capture monitor " + std::to_string(monitor));
    const auto* m = find_monitor(d, monitor);
    if (m == nullptr) return make_error("the monitor no longer exists");
    if (!m->image) return make_error(m->capture_error);
    return *m->image;
  });
}

bool post_key_message(WindowHandle window, KeyAction action, VirtualKey key,
                      std::uint32_t key_data) {
  return locked([&](headless::DesktopScript& d) {
    d.posted.push_back({window, action, key, key_data});
    d.journal.push_back(std::string("post ") + (action == KeyAction::Down ? "down " : "up ") +
                        std::to_string(key) + " to " + std::to_string(window));
    const auto* w = find(d, window);
    return w != nullptr && w->accepts_messages;
  });
}

std::size_t send_input(std::span<const KeyInput> events) {
  return locked([&](headless::DesktopScript& d) {
    d.inputs.emplace_back(events.begin(), events.end());
    d.journal.push_back("send input " + std::to_string(events.size()));
    return std::min(events.size(), d.input_capacity);
  });
}

}  // namespace varnek::platform
