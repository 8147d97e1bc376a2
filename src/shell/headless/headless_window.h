// An in-memory window: it keeps the state a real one would show and records, in order, every
// operation asked of it. Tests can make single operations or the visibility query fail.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/window.h"

namespace varnek::shell {

class HeadlessWindow : public Window {
 public:
  // on_close runs when the window is closed, on_navigate when it commits a new document.
  HeadlessWindow(WindowDefinition definition, std::string url,
                 std::function<void(const std::string& label)> on_close,
                 std::function<void(const std::string& label)> on_navigate);

  std::string label() const override;
  std::string url() const override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status close() override;
  Status minimize() override;
  Status toggle_maximize() override;
  Result<bool> is_visible() override;
  Result<WindowInfo> info() override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_size(PhysicalSize size) override;
  Status set_position(PhysicalPosition position) override;
  Status set_always_on_top(bool on_top) override;
  Status set_decorations(bool decorations) override;
  Status start_dragging() override;
  Status set_opacity(std::uint8_t alpha) override;
  Status eval(const std::string& script) override;

  // Scripting. op is the operation's name as recorded ("show", "eval", "set_size", ...);
  // "is_visible" makes the visibility query fail. An empty error clears the failure.
  void fail(const std::string& op, std::string error);
  // The page goes to url: a new document, as a real web view commits it.
  void navigate(std::string url);

  // What happened, in order: "show", "hide", "set_focus", "eval", "set_size 1920x1080", ...
  std::vector<std::string> log() const;
  // The evaluated scripts, in order.
  std::vector<std::string> scripts() const;
  void clear_log();

  const WindowDefinition& definition() const { return definition_; }
  bool visible() const;
  bool focused() const;
  bool ignores_cursor_events() const;
  std::optional<std::uint8_t> opacity() const;
  PhysicalSize size() const;
  PhysicalPosition position() const;
  bool closed() const;

 private:
  Status record(const std::string& op, const std::string& entry);

  const WindowDefinition definition_;
  std::function<void(const std::string&)> on_close_;
  std::function<void(const std::string&)> on_navigate_;
  mutable std::mutex mutex_;
  std::string url_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> log_;
  std::vector<std::string> scripts_;
  WindowInfo info_;
  bool ignore_cursor_ = false;
  std::optional<std::uint8_t> opacity_;
  bool closed_ = false;
};

}  // namespace varnek::shell
