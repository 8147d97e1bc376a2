// Screen capture on X11: a window is read as it is shown on the screen, without the windows of
// this program that are shown above it (see window_pixels.h); monitors come from XRandR.
#include "platform/screen_capture.h"

#include <memory>

#include "platform/linux/window_pixels.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_grab.h"

namespace varnek::platform {
namespace {

using x11::Connection;

struct MonitorsDeleter {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

struct Monitors {
  std::unique_ptr<XRRMonitorInfo, MonitorsDeleter> list;
  int count = 0;
};

Result<Monitors> active_monitors(const Connection& c) {
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(c.display(), &event_base, &error_base)) {
    return make_error("the X server offers no RandR extension");
  }
  Monitors monitors;
  monitors.list.reset(XRRGetMonitors(c.display(), c.root(), True, &monitors.count));
  if (!monitors.list) monitors.count = 0;
  return monitors;
}

// A monitor is known by the atom of its name, which the server keeps for every connection.
Result<x11::Area> find_monitor(const Connection& c, MonitorHandle handle) {
  auto monitors = active_monitors(c);
  if (!monitors) return std::move(monitors).take_error();
  for (int i = 0; i < monitors->count; ++i) {
    const XRRMonitorInfo& monitor = monitors->list.get()[i];
    if (monitor.name != handle) continue;
    return x11::Area{monitor.x, monitor.y, static_cast<unsigned>(monitor.width),
                     static_cast<unsigned>(monitor.height)};
  }
  return make_error("the monitor is no longer connected");
}

}  // namespace

Result<RgbaImage> capture_window(WindowHandle handle, std::vector<std::uint8_t> storage) {
  auto connection = Connection::open();
  if (!connection) return std::move(connection).take_error();
  return x11::grab_window(*connection, handle, std::move(storage));
}

Result<std::vector<MonitorEntry>> list_monitors() {
  auto connection = Connection::open();
  if (!connection) return std::move(connection).take_error();
  auto monitors = active_monitors(*connection);
  if (!monitors) return std::move(monitors).take_error();
  std::vector<MonitorEntry> entries;
  for (int i = 0; i < monitors->count; ++i) {
    const XRRMonitorInfo& monitor = monitors->list.get()[i];
    entries.push_back({monitor.name, monitor.primary != 0});
  }
  return entries;
}

Result<std::string> monitor_name(MonitorHandle handle) {
  auto connection = Connection::open();
  if (!connection) return std::move(connection).take_error();
  if (auto monitor = find_monitor(*connection, handle); !monitor) {
    return std::move(monitor).take_error();
  }
  char* name = XGetAtomName(connection->display(), handle);
  if (name == nullptr) return make_error("the monitor has no name");
  std::string text = name;
  XFree(name);
  return text;
}

Result<RgbaImage> capture_monitor(MonitorHandle handle) {
  auto connection = Connection::open();
  if (!connection) return std::move(connection).take_error();
  auto area = find_monitor(*connection, handle);
  if (!area) return std::move(area).take_error();
  return x11::grab_area(*connection, *area);
}

}  // namespace varnek::platform
