#include "app/settings_commands.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/apply_settings.h"
#include "app/command_args.h"
#include "settings/settings_change.h"
#include "settings/settings_file.h"
#include "shell/app.h"
#include "shell/shortcut.h"

namespace varnek::app {

namespace {

template <class T>
void take(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

void take_hotkey(std::string& field, const std::optional<std::string>& text) {
  if (text && shell::parse_shortcut(*text)) field = *text;
}

bool known_tracking_source(const std::string& source) {
  return source == "log" || source == "off" || source == "rcon";
}

}  // namespace

settings::Settings merge_settings_patch(const settings::Settings& current,
                                        const settings::SettingsPatch& patch) {
  settings::Settings s = settings::clone_settings(current);
  take(s.click_through, patch.click_through);
  if (patch.opacity) s.opacity = std::fmin(std::fmax(*patch.opacity, 0.1), 1.0);
  take(s.autostart, patch.autostart);
  take(s.auto_pin_log_path, patch.auto_pin_log_path);
  take(s.auto_pin_log_regex, patch.auto_pin_log_regex);
  take_hotkey(s.hotkey_toggle, patch.hotkey_toggle);
  take_hotkey(s.hotkey_click_through, patch.hotkey_click_through);
  take_hotkey(s.hotkey_minimap_toggle, patch.hotkey_minimap_toggle);
  take_hotkey(s.hotkey_minimap_click_through, patch.hotkey_minimap_click_through);
  if (patch.tracking_source && known_tracking_source(*patch.tracking_source)) {
    s.tracking_source = *patch.tracking_source;
  }
  take(s.rcon_host, patch.rcon_host);
  take(s.rcon_port, patch.rcon_port);
  take(s.rcon_password, patch.rcon_password);
  take(s.rcon_player_name, patch.rcon_player_name);
  take_hotkey(s.hotkey_locate, patch.hotkey_locate);
  take(s.death_markers_enabled, patch.death_markers_enabled);
  take(s.streamer_mode, patch.streamer_mode);
  return s;
}

void reregister_changed_hotkeys(shell::GlobalShortcut& shortcuts, const settings::Settings& before,
                                const settings::Settings& after) {
  const std::string settings::Settings::*const order[] = {
      &settings::Settings::hotkey_toggle,
      &settings::Settings::hotkey_click_through,
      &settings::Settings::hotkey_minimap_toggle,
      &settings::Settings::hotkey_minimap_click_through,
      &settings::Settings::hotkey_screenshot_capture,
      &settings::Settings::hotkey_locate,
  };
  for (auto field : order) {
    const std::string& old_text = before.*field;
    const std::string& new_text = after.*field;
    if (old_text == new_text) continue;
    auto next = shell::parse_shortcut(new_text);
    if (!next) continue;
    if (auto previous = shell::parse_shortcut(old_text)) {
      (void)shortcuts.unregister_shortcut(*previous);
    }
    (void)shortcuts.register_shortcut(*next);
  }
}

void update_settings(shell::InvokeCall& call) {
  auto value = arg_value(call, "patch");
  if (!value) return call.reply.reject(value.error());
  auto patch = settings::deserialize_settings_patch(**value);
  if (!patch) return call.reply.reject(invalid_args(call, "patch", patch.error()));

  settings::Settings before;
  Result<settings::SettingsChange> change =
      settings::change_settings(*call.app, [&](settings::Settings& s) {
        before = settings::clone_settings(s);
        s = merge_settings_patch(s, *patch);
      });
  if (!change) return call.reply.reject(change.error());
  const settings::Settings& after = change->record;
  apply_settings(call.app, after);
  reregister_changed_hotkeys(call.app->global_shortcut(), before, after);
  if (Status saved = settings::save_change(*call.app, *change); !saved) {
    return call.reply.reject(saved.error());
  }
  settings::respond_settings(call.reply, after);
}

}  // namespace varnek::app
