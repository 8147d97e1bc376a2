#include "app/hotkeys.h"

#include <string>

#include "app/hotkey_log.h"
#include "app/locate_debounce.h"
#include "app/windows.h"
#include "capture/screenshot_locate.h"
#include "platform/thread.h"

namespace varnek::app {

namespace {

std::optional<shell::Shortcut> parse_or_default(std::string_view text,
                                                std::string_view default_text) {
  if (auto parsed = shell::parse_shortcut(text)) return parsed.value();
  if (auto fallback = shell::parse_shortcut(default_text)) return fallback.value();
  return std::nullopt;
}

enum class HotkeyAction {
  Toggle,
  ClickThrough,
  MinimapToggle,
  MinimapClickThrough,
  Screenshot,
  Locate
};

// The first of the six settings, in this order, whose shortcut equals the pressed one.
std::optional<HotkeyAction> match(const settings::Settings& s, const shell::Shortcut& pressed) {
  const std::pair<std::optional<shell::Shortcut>, HotkeyAction> order[] = {
      {parse_hotkey_toggle_or_default(s.hotkey_toggle), HotkeyAction::Toggle},
      {parse_hotkey_click_through_or_default(s.hotkey_click_through), HotkeyAction::ClickThrough},
      {parse_hotkey_minimap_toggle_or_default(s.hotkey_minimap_toggle),
       HotkeyAction::MinimapToggle},
      {parse_hotkey_minimap_click_through_or_default(s.hotkey_minimap_click_through),
       HotkeyAction::MinimapClickThrough},
      {parse_hotkey_screenshot_capture_or_default(s.hotkey_screenshot_capture),
       HotkeyAction::Screenshot},
      {parse_hotkey_locate_or_default(s.hotkey_locate), HotkeyAction::Locate},
  };
  for (const auto& [shortcut, action] : order) {
    if (shortcut && *shortcut == pressed) return action;
  }
  return std::nullopt;
}

// The capture is of the game under the overlay: a hidden overlay is brought up first.
void bring_overlay_up(const shell::AppHandle& app) {
  auto main = app->get_window("main");
  if (!main) return;
  auto visible = main->is_visible();
  if (visible && *visible) return;
  (void)main->show();
  (void)main->set_focus();
  set_page_visibility(*main, true);
}

settings::Settings copy_settings(const shell::App& app) {
  auto& managed = app.state<settings::ManagedSettings>();
  std::lock_guard lock(managed.mutex);
  return settings::clone_settings(managed.value);
}

}  // namespace

std::optional<shell::Shortcut> parse_hotkey_toggle_or_default(std::string_view text) {
  return parse_or_default(text, "Ctrl+M");
}
std::optional<shell::Shortcut> parse_hotkey_click_through_or_default(std::string_view text) {
  return parse_or_default(text, "Ctrl+Shift+M");
}
std::optional<shell::Shortcut> parse_hotkey_minimap_toggle_or_default(std::string_view text) {
  return parse_or_default(text, "Ctrl+N");
}
std::optional<shell::Shortcut> parse_hotkey_minimap_click_through_or_default(
    std::string_view text) {
  return parse_or_default(text, "Ctrl+Shift+N");
}
std::optional<shell::Shortcut> parse_hotkey_screenshot_capture_or_default(std::string_view text) {
  return parse_or_default(text, "F8");
}
std::optional<shell::Shortcut> parse_hotkey_locate_or_default(std::string_view text) {
  return parse_or_default(text, "Ctrl+Shift+L");
}

void register_hotkey(const shell::AppHandle& app, std::string_view label,
                     std::string_view setting_text, const shell::Shortcut& shortcut) {
  std::string what = std::string(label) + " -> " + std::string(setting_text);
  Status registered = app->global_shortcut().register_shortcut(shortcut);
  if (registered) {
    hotkey_log(*app, "registered " + what);
  } else {
    hotkey_log(*app, "FAILED " + what + ": " + registered.error() +
                         " (another app likely owns this keybind \xE2\x80\x94 try a different "
                         "combo in Settings)");
  }
}

void register_startup_hotkeys(const shell::AppHandle& app, const settings::Settings& settings) {
  using Parse = std::optional<shell::Shortcut> (*)(std::string_view);
  const std::tuple<std::string_view, const std::string&, Parse> rows[] = {
      {"toggle", settings.hotkey_toggle, parse_hotkey_toggle_or_default},
      {"click_through", settings.hotkey_click_through, parse_hotkey_click_through_or_default},
      {"screenshot_capture", settings.hotkey_screenshot_capture,
       parse_hotkey_screenshot_capture_or_default},
      {"locate", settings.hotkey_locate, parse_hotkey_locate_or_default},
  };
  for (const auto& [label, text, parse] : rows) {
    if (auto shortcut = parse(text)) register_hotkey(app, label, text, *shortcut);
  }
}

void on_shortcut(const shell::AppHandle& app, const shell::Shortcut& shortcut,
                 shell::ShortcutState state) {
  if (state != shell::ShortcutState::Pressed) return;
  std::optional<HotkeyAction> action = match(copy_settings(*app), shortcut);
  if (!action) return;
  switch (*action) {
    case HotkeyAction::Toggle:
      toggle_overlay(app);
      return;
    case HotkeyAction::ClickThrough:
      toggle_click_through(app);
      return;
    case HotkeyAction::MinimapToggle:
      toggle_minimap(app);
      return;
    case HotkeyAction::MinimapClickThrough:
      toggle_minimap_click_through(app);
      return;
    case HotkeyAction::Screenshot:
      bring_overlay_up(app);
      platform::start_thread_or_drop("the screenshot hotkey's capture",
                                     [app] { screenshot_hotkey_thread(app); });
      return;
    case HotkeyAction::Locate:
      platform::start_thread_or_drop("the locate hotkey's press", [app] { trigger_locate(app); });
      return;
  }
}

void screenshot_hotkey_thread(shell::AppHandle app) {
  auto outcome = capture::capture_and_locate(app, false);
  if (!outcome) {
    hotkey_log(*app, "screenshot_capture -> ERR: " + outcome.error());
    return;
  }
  hotkey_log(*app, "screenshot_capture -> ok: " + std::to_string(outcome->width) + "x" +
                       std::to_string(outcome->height) + " from \"" + outcome->source_window +
                       "\" -> " + outcome->path);
}

}  // namespace varnek::app
