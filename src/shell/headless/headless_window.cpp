#include "shell/headless/headless_window.h"

#include <cmath>

namespace varnek::shell {

HeadlessWindow::HeadlessWindow(WindowDefinition definition, std::string url,
                               std::function<void(const std::string& label)> on_close,
                               std::function<void(const std::string& label)> on_navigate)
    : definition_(std::move(definition)),
      on_close_(std::move(on_close)),
      on_navigate_(std::move(on_navigate)),
      url_(std::move(url)) {
  info_.title = definition_.title;
  info_.inner_size = {static_cast<std::uint32_t>(std::lround(definition_.width)),
                      static_cast<std::uint32_t>(std::lround(definition_.height))};
  info_.outer_size = info_.inner_size;
  info_.decorated = definition_.decorations;
  info_.resizable = definition_.resizable;
  info_.maximizable = definition_.maximizable;
  info_.minimizable = definition_.minimizable;
  info_.closable = definition_.closable;
  info_.always_on_top = definition_.always_on_top;
  info_.visible = definition_.visible;
  info_.focused = definition_.visible && definition_.focus;
}

Status HeadlessWindow::record(const std::string& op, const std::string& entry) {
  log_.push_back(entry);
  if (auto it = failures_.find(op); it != failures_.end()) return make_error(it->second);
  return {};
}

std::string HeadlessWindow::label() const {
  return definition_.label;
}

std::string HeadlessWindow::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

Status HeadlessWindow::show() {
  std::lock_guard lock(mutex_);
  Status status = record("show", "show");
  if (status) {
    info_.visible = true;
    info_.minimized = false;
  }
  return status;
}

Status HeadlessWindow::hide() {
  std::lock_guard lock(mutex_);
  Status status = record("hide", "hide");
  if (status) {
    info_.visible = false;
    info_.focused = false;
  }
  return status;
}

Status HeadlessWindow::set_focus() {
  std::lock_guard lock(mutex_);
  Status status = record("set_focus", "set_focus");
  if (status) info_.focused = true;
  return status;
}

Status HeadlessWindow::close() {
  {
    std::lock_guard lock(mutex_);
    Status status = record("close", "close");
    if (!status) return status;
    closed_ = true;
    info_.visible = false;
  }
  if (on_close_) on_close_(definition_.label);
  return {};
}

Status HeadlessWindow::minimize() {
  std::lock_guard lock(mutex_);
  Status status = record("minimize", "minimize");
  if (status) info_.minimized = true;
  return status;
}

Status HeadlessWindow::toggle_maximize() {
  std::lock_guard lock(mutex_);
  Status status = record("toggle_maximize", "toggle_maximize");
  if (status) info_.maximized = !info_.maximized;
  return status;
}

Result<bool> HeadlessWindow::is_visible() {
  std::lock_guard lock(mutex_);
  Status status = record("is_visible", "is_visible");
  if (!status) return std::move(status).take_error();
  return info_.visible;
}

Result<WindowInfo> HeadlessWindow::info() {
  std::lock_guard lock(mutex_);
  if (auto it = failures_.find("info"); it != failures_.end()) return make_error(it->second);
  return info_;
}

Status HeadlessWindow::set_ignore_cursor_events(bool ignore) {
  std::lock_guard lock(mutex_);
  Status status = record("set_ignore_cursor_events",
                         std::string("set_ignore_cursor_events ") + (ignore ? "true" : "false"));
  if (status) ignore_cursor_ = ignore;
  return status;
}

Status HeadlessWindow::set_size(PhysicalSize size) {
  std::lock_guard lock(mutex_);
  Status status = record(
      "set_size", "set_size " + std::to_string(size.width) + "x" + std::to_string(size.height));
  if (status) info_.inner_size = info_.outer_size = size;
  return status;
}

Status HeadlessWindow::set_position(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  Status status = record("set_position", "set_position " + std::to_string(position.x) + "," +
                                             std::to_string(position.y));
  if (status) info_.inner_position = info_.outer_position = position;
  return status;
}

Status HeadlessWindow::set_always_on_top(bool on_top) {
  std::lock_guard lock(mutex_);
  Status status =
      record("set_always_on_top", std::string("set_always_on_top ") + (on_top ? "true" : "false"));
  if (status) info_.always_on_top = on_top;
  return status;
}

Status HeadlessWindow::set_decorations(bool decorations) {
  std::lock_guard lock(mutex_);
  Status status =
      record("set_decorations", std::string("set_decorations ") + (decorations ? "true" : "false"));
  if (status) info_.decorated = decorations;
  return status;
}

Status HeadlessWindow::start_dragging() {
  std::lock_guard lock(mutex_);
  return record("start_dragging", "start_dragging");
}

Status HeadlessWindow::set_opacity(std::uint8_t alpha) {
  std::lock_guard lock(mutex_);
  Status status = record("set_opacity", "set_opacity " + std::to_string(alpha));
  if (status) opacity_ = alpha;
  return status;
}

Status HeadlessWindow::eval(const std::string& script) {
  std::lock_guard lock(mutex_);
  Status status = record("eval", "eval");
  if (status) scripts_.push_back(script);
  return status;
}

void HeadlessWindow::fail(const std::string& op, std::string error) {
  std::lock_guard lock(mutex_);
  if (error.empty()) {
    failures_.erase(op);
  } else {
    failures_[op] = std::move(error);
  }
}

void HeadlessWindow::navigate(std::string url) {
  {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
  }
  if (on_navigate_) on_navigate_(definition_.label);
}

std::vector<std::string> HeadlessWindow::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::string> HeadlessWindow::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

void HeadlessWindow::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
  scripts_.clear();
}

bool HeadlessWindow::visible() const {
  std::lock_guard lock(mutex_);
  return info_.visible;
}

bool HeadlessWindow::focused() const {
  std::lock_guard lock(mutex_);
  return info_.focused;
}

bool HeadlessWindow::ignores_cursor_events() const {
  std::lock_guard lock(mutex_);
  return ignore_cursor_;
}

std::optional<std::uint8_t> HeadlessWindow::opacity() const {
  std::lock_guard lock(mutex_);
  return opacity_;
}

PhysicalSize HeadlessWindow::size() const {
  std::lock_guard lock(mutex_);
  return info_.inner_size;
}

PhysicalPosition HeadlessWindow::position() const {
  std::lock_guard lock(mutex_);
  return info_.inner_position;
}

bool HeadlessWindow::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace varnek::shell
