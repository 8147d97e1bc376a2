#include "app/apply_settings.h"

#include <cmath>
#include <optional>
#include <string>

#include "app/windows.h"
#include "auto_pin/auto_pin.h"
#include "common/utf8.h"
#include "death_detector/death_detector.h"
#include "rcon/rcon_config.h"

namespace varnek::app {

namespace {

void apply_opacity(const shell::AppHandle& app, double opacity) {
  auto main = app->get_window("main");
  if (!main) return;
  (void)main->set_opacity(opacity_alpha(opacity));
}

void apply_autostart(const shell::AppHandle& app, bool enabled) {
  shell::Autostart& autostart = app->autostart();
  (void)(enabled ? autostart.enable() : autostart.disable());
}

std::optional<auto_pin::AutoPinConfig> tailer_config(const settings::Settings& s) {
  std::string path(trim_unicode_white_space(s.auto_pin_log_path));
  if (s.tracking_source != "log" || path.empty()) return std::nullopt;
  return auto_pin::AutoPinConfig{std::move(path), s.auto_pin_log_regex};
}

std::optional<rcon::RconConfig> session_config(const settings::Settings& s) {
  std::string host(trim_unicode_white_space(s.rcon_host));
  std::string password(trim_unicode_white_space(s.rcon_password));
  if (s.tracking_source != "rcon" || host.empty() || password.empty() || s.rcon_port == 0) {
    return std::nullopt;
  }
  return rcon::RconConfig{std::move(host), std::move(password), s.rcon_player_name, s.rcon_port};
}

}  // namespace

std::uint8_t opacity_alpha(double opacity) {
  double a = std::fmin(std::fmax(opacity, 0.1), 1.0);
  double alpha = std::round(a * 255.0);
  return static_cast<std::uint8_t>(std::fmin(std::fmax(alpha, 0.0), 255.0));
}

void apply_settings(const shell::AppHandle& app, const settings::Settings& settings) {
  apply_click_through(app, settings.click_through);
  apply_opacity(app, settings.opacity);
  apply_autostart(app, settings.autostart);
  auto_pin::auto_pin_configure(tailer_config(settings));
  rcon::replace_rcon_config(rcon::rcon_config_slot(), session_config(settings));
  apply_minimap_click_through(app, settings.minimap_click_through);
  death_detector::death_configure(settings);
}

}  // namespace varnek::app
