// plugin:window|* — the windows' read-only state and the granted acting commands, through the
// Window interface, so that every backend offers them alike. The optional argument "label"
// names the window; without it the command acts on the calling window.
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/json_read.h"
#include "shell/app.h"
#include "shell/call_args.h"
#include "shell/page_commands.h"

namespace varnek::shell {
namespace {

using nlohmann::json;

json position_json(PhysicalPosition p) {
  return {{"x", p.x}, {"y", p.y}};
}
json size_json(PhysicalSize s) {
  return {{"width", s.width}, {"height", s.height}};
}

json monitor_json(const Monitor& m) {
  return {{"name", m.name},
          {"position", position_json(m.position)},
          {"size", size_json(m.size)},
          {"scale_factor", m.scale_factor}};
}

json optional_monitor_json(const std::optional<Monitor>& m) {
  return m ? monitor_json(*m) : json(nullptr);
}

bool contains(const Monitor& m, double x, double y) {
  return x >= m.position.x && y >= m.position.y && x < m.position.x + double(m.size.width) &&
         y < m.position.y + double(m.size.height);
}

bool answer_status(InvokeCall& call, const Status& status) {
  if (!status) return reject(call, status.error());
  call.reply.resolve("null");
  return true;
}

template <class T>
bool answer_json(InvokeCall& call, const Result<T>& result, auto to_json) {
  if (!result) return reject(call, result.error());
  call.reply.resolve(json(to_json(*result)).dump());
  return true;
}

// {"Physical": {...}} as it is, {"Logical": {...}} scaled by the window's factor.
Result<std::pair<double, double>> read_pair(InvokeCall& call, Window& window, const char* a,
                                            const char* b) {
  auto value = arg_value(call, "value");
  if (!value) return std::move(value).take_error();
  const json& v = **value;
  auto fail = [&](std::string reason) { return make_error(invalid_args(call, "value", reason)); };
  if (!v.is_object() || v.size() != 1)
    return fail(::varnek::json::invalid_type(v, "enum Physical or Logical"));
  const bool logical = v.contains("Logical");
  if (!logical && !v.contains("Physical"))
    return fail("unknown variant `" + v.begin().key() + "`, expected `Physical` or `Logical`");
  const json& inner = v.begin().value();
  if (!inner.is_object())
    return fail(::varnek::json::invalid_type(inner, std::string("struct with ") + a + " and " + b));
  double out[2];
  const char* keys[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    auto it = inner.find(keys[i]);
    if (it == inner.end()) return fail(std::string("missing field `") + keys[i] + "`");
    auto number = ::varnek::json::read_f64(*it);
    if (!number) return fail(number.error());
    out[i] = *number;
  }
  if (logical) {
    auto info = window.info();
    const double scale = info ? info->scale_factor : 1.0;
    out[0] *= scale;
    out[1] *= scale;
  }
  return std::pair{out[0], out[1]};
}

bool set_position(InvokeCall& call, Window& window) {
  auto pair = read_pair(call, window, "x", "y");
  if (!pair) return reject(call, pair.error());
  return answer_status(call,
                       window.set_position({static_cast<std::int32_t>(std::lround(pair->first)),
                                            static_cast<std::int32_t>(std::lround(pair->second))}));
}

bool set_size(InvokeCall& call, Window& window) {
  auto pair = read_pair(call, window, "width", "height");
  if (!pair) return reject(call, pair.error());
  if (pair->first < 0 || pair->second < 0)
    return reject(call, invalid_args(call, "value", "a size cannot be negative"));
  return answer_status(call,
                       window.set_size({static_cast<std::uint32_t>(std::lround(pair->first)),
                                        static_cast<std::uint32_t>(std::lround(pair->second))}));
}

bool set_flag(InvokeCall& call, Status (Window::*setter)(bool), Window& window) {
  auto value = arg_bool(call, "value");
  if (!value) return reject(call, value.error());
  return answer_status(call, (window.*setter)(*value));
}

// Commands that read one field of the window's state.
bool run_info_command(std::string_view command, InvokeCall& call, Window& window) {
  static const std::pair<std::string_view, json (*)(const WindowInfo&)> kFields[] = {
      {"scale_factor", [](const WindowInfo& i) { return json(i.scale_factor); }},
      {"inner_position", [](const WindowInfo& i) { return position_json(i.inner_position); }},
      {"outer_position", [](const WindowInfo& i) { return position_json(i.outer_position); }},
      {"inner_size", [](const WindowInfo& i) { return size_json(i.inner_size); }},
      {"outer_size", [](const WindowInfo& i) { return size_json(i.outer_size); }},
      {"is_fullscreen", [](const WindowInfo& i) { return json(i.fullscreen); }},
      {"is_minimized", [](const WindowInfo& i) { return json(i.minimized); }},
      {"is_maximized", [](const WindowInfo& i) { return json(i.maximized); }},
      {"is_focused", [](const WindowInfo& i) { return json(i.focused); }},
      {"is_decorated", [](const WindowInfo& i) { return json(i.decorated); }},
      {"is_resizable", [](const WindowInfo& i) { return json(i.resizable); }},
      {"is_maximizable", [](const WindowInfo& i) { return json(i.maximizable); }},
      {"is_minimizable", [](const WindowInfo& i) { return json(i.minimizable); }},
      {"is_closable", [](const WindowInfo& i) { return json(i.closable); }},
      {"is_enabled", [](const WindowInfo& i) { return json(i.enabled); }},
      {"title", [](const WindowInfo& i) { return json(i.title); }},
      {"theme", [](const WindowInfo& i) { return json(i.theme); }},
      {"is_always_on_top", [](const WindowInfo& i) { return json(i.always_on_top); }},
  };
  for (const auto& [name, field] : kFields)
    if (name == command) return answer_json(call, window.info(), field);
  return false;
}

bool current_monitor(InvokeCall& call, Window& window) {
  auto info = window.info();
  if (!info) return reject(call, info.error());
  auto monitors = call.app->available_monitors();
  if (!monitors) return reject(call, monitors.error());
  const double x = info->outer_position.x + info->outer_size.width / 2.0;
  const double y = info->outer_position.y + info->outer_size.height / 2.0;
  for (const Monitor& m : *monitors)
    if (contains(m, x, y)) return answer_json(call, Result<Monitor>(m), monitor_json);
  return answer_json(call, call.app->primary_monitor(), optional_monitor_json);
}

bool monitor_from_point(InvokeCall& call) {
  auto x = arg_f64(call, "x");
  if (!x) return reject(call, x.error());
  auto y = arg_f64(call, "y");
  if (!y) return reject(call, y.error());
  auto monitors = call.app->available_monitors();
  if (!monitors) return reject(call, monitors.error());
  for (const Monitor& m : *monitors)
    if (contains(m, *x, *y)) return answer_json(call, Result<Monitor>(m), monitor_json);
  call.reply.resolve("null");
  return true;
}

// Commands that need no window.
bool run_app_wide(std::string_view command, InvokeCall& call) {
  App& app = *call.app;
  if (command == "get_all_windows") {
    json labels = json::array();
    for (const auto& window : app.windows()) labels.push_back(window->label());
    call.reply.resolve(labels.dump());
    return true;
  }
  if (command == "primary_monitor")
    return answer_json(call, app.primary_monitor(), optional_monitor_json);
  if (command == "available_monitors")
    return answer_json(call, app.available_monitors(), [](const std::vector<Monitor>& list) {
      json out = json::array();
      for (const Monitor& m : list) out.push_back(monitor_json(m));
      return out;
    });
  if (command == "cursor_position") return answer_json(call, app.cursor_position(), position_json);
  if (command == "monitor_from_point") return monitor_from_point(call);
  return false;
}

bool run_on_window(std::string_view command, InvokeCall& call, Window& window) {
  if (run_info_command(command, call, window)) return true;
  if (command == "is_visible")
    return answer_json(call, window.is_visible(), [](bool v) { return v; });
  if (command == "current_monitor") return current_monitor(call, window);
  if (command == "show") return answer_status(call, window.show());
  if (command == "hide") return answer_status(call, window.hide());
  if (command == "close") return answer_status(call, window.close());
  if (command == "minimize") return answer_status(call, window.minimize());
  if (command == "set_focus") return answer_status(call, window.set_focus());
  if (command == "start_dragging") return answer_status(call, window.start_dragging());
  if (command == "internal_toggle_maximize") return answer_status(call, window.toggle_maximize());
  if (command == "set_position") return set_position(call, window);
  if (command == "set_size") return set_size(call, window);
  if (command == "set_always_on_top") return set_flag(call, &Window::set_always_on_top, window);
  if (command == "set_decorations") return set_flag(call, &Window::set_decorations, window);
  if (command == "set_ignore_cursor_events")
    return set_flag(call, &Window::set_ignore_cursor_events, window);
  return false;
}

}  // namespace

bool run_window_command(std::string_view command, InvokeCall& call) {
  if (run_app_wide(command, call)) return true;
  auto label = arg_optional_text(call, "label");
  if (!label) return reject(call, label.error());
  const std::string target = label->value_or(call.window_label);
  std::shared_ptr<Window> window = call.app->get_window(target);
  if (!window) return reject(call, "window not found: " + target);
  return run_on_window(command, call, *window);
}

}  // namespace varnek::shell
