#include "app/windows.h"

#include <mutex>

#include "settings/settings.h"
#include "settings/settings_file.h"
#include "shell/url.h"

namespace varnek::app {
namespace {

// Visible on a hidden or failing query: the toggles then show the window.
bool reported_visible(shell::Window& window) {
  auto visible = window.is_visible();
  return visible && *visible;
}

bool parses_as_url(const std::string& url) {
  return shell::parse_url(url).ok();
}

}  // namespace

std::string web_base_url(const shell::App& app) {
  return app.config().web_base_url;
}

std::string web_base_without_slash(const shell::App& app) {
  std::string base = web_base_url(app);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

shell::WindowDefinition minimap_window_definition(const shell::App& app) {
  shell::WindowDefinition d;
  d.label = "minimap";
  d.url = {shell::WindowUrl::Kind::External,
           web_base_without_slash(app) + "/overlay/minimap?v=" + app.config().version};
  d.title = "varnek_map minimap";
  d.width = 360;
  d.height = 360;
  d.min_width = 200;
  d.min_height = 200;
  d.resizable = true;
  d.decorations = false;
  d.transparent = true;
  d.always_on_top = true;
  d.skip_taskbar = true;
  d.shadow = false;
  d.visible = false;
  return d;
}

shell::WindowDefinition settings_window_definition() {
  shell::WindowDefinition d;
  d.label = "settings";
  d.url = {shell::WindowUrl::Kind::Embedded, "settings.html"};
  d.title = "varnek_map overlay \xE2\x80\x94 settings";
  d.width = 440;
  d.height = 460;
  d.min_width = 360;
  d.min_height = 360;
  d.resizable = true;
  d.decorations = true;
  d.transparent = false;
  d.always_on_top = false;
  d.skip_taskbar = false;
  d.visible = true;
  return d;
}

shell::WindowDefinition rcon_admin_window_definition(const shell::App& app) {
  shell::WindowDefinition d;
  d.label = "rcon-admin";
  d.url = {shell::WindowUrl::Kind::External,
           web_base_without_slash(app) + "/admin/rcon?v=" + app.config().version};
  d.title = "varnek_map \xE2\x80\x94 RCON Admin";
  d.width = 1100;
  d.height = 720;
  d.min_width = 800;
  d.min_height = 500;
  d.resizable = true;
  d.decorations = true;
  d.transparent = false;
  d.always_on_top = false;
  d.skip_taskbar = false;
  d.visible = true;
  return d;
}

std::string page_visibility_script(bool visible) {
  const std::string state = visible ? "visible" : "hidden";
  const std::string hidden = visible ? "false" : "true";
  return "try { Object.defineProperty(document, 'visibilityState', { configurable: true, get: "
         "() => '" +
         state +
         "' }); Object.defineProperty(document, 'hidden', { configurable: true, get: () => " +
         hidden +
         " }); document.dispatchEvent(new Event('visibilitychange')); } catch (e) { /* "
         "defineProperty may fail if already shadowed; harmless */ }";
}

void set_page_visibility(shell::Window& window, bool visible) {
  (void)window.eval(page_visibility_script(visible));
}

void apply_click_through(const shell::AppHandle& app, bool on) {
  if (auto main = app->get_window("main")) (void)main->set_ignore_cursor_events(on);
}

void apply_minimap_click_through(const shell::AppHandle& app, bool on) {
  if (auto minimap = app->get_window("minimap")) (void)minimap->set_ignore_cursor_events(on);
}

void toggle_overlay(const shell::AppHandle& app) {
  auto main = app->get_window("main");
  if (!main) return;
  if (reported_visible(*main)) {
    set_page_visibility(*main, false);
    (void)main->hide();
    return;
  }
  (void)main->show();
  (void)main->set_focus();
  set_page_visibility(*main, true);
}

void toggle_click_through(const shell::AppHandle& app) {
  auto& managed = app->state<settings::ManagedSettings>();
  std::lock_guard lock(managed.mutex);
  const bool next = !managed.value.click_through;
  managed.value.click_through = next;
  apply_click_through(app, next);
  settings::save_settings(*app, managed);
  (void)app->emit("overlay:click-through", next ? "true" : "false");
}

void toggle_minimap(const shell::AppHandle& app) {
  if (auto minimap = app->get_window("minimap"); minimap && reported_visible(*minimap)) {
    hide_minimap(app);
    return;
  }
  if (!app->get_window("minimap")) {
    shell::WindowDefinition definition = minimap_window_definition(*app);
    if (!parses_as_url(definition.url.value)) return;
    if (!app->build_window(definition)) return;
  }
  if (auto minimap = app->get_window("minimap")) {
    (void)minimap->eval(kMinimapReloadScript);
    (void)minimap->show();
    (void)minimap->set_focus();
    set_page_visibility(*minimap, true);
  }
  auto& managed = app->state<settings::ManagedSettings>();
  std::lock_guard lock(managed.mutex);
  managed.value.minimap_visible = true;
  settings::save_settings(*app, managed);
}

void toggle_minimap_click_through(const shell::AppHandle& app) {
  auto& managed = app->state<settings::ManagedSettings>();
  std::lock_guard lock(managed.mutex);
  const bool next = !managed.value.minimap_click_through;
  managed.value.minimap_click_through = next;
  apply_minimap_click_through(app, next);
  settings::save_settings(*app, managed);
}

void hide_minimap(const shell::AppHandle& app) {
  if (auto minimap = app->get_window("minimap")) {
    set_page_visibility(*minimap, false);
    (void)minimap->hide();
  }
  auto& managed = app->state<settings::ManagedSettings>();
  std::lock_guard lock(managed.mutex);
  managed.value.minimap_visible = false;
  settings::save_settings(*app, managed);
}

void show_settings_window(const shell::AppHandle& app) {
  if (auto settings = app->get_window("settings")) {
    (void)settings->show();
    (void)settings->set_focus();
    return;
  }
  (void)app->build_window(settings_window_definition());
}

void show_rcon_admin_window(const shell::AppHandle& app) {
  if (auto admin = app->get_window("rcon-admin")) {
    (void)admin->show();
    (void)admin->set_focus();
    return;
  }
  shell::WindowDefinition definition = rcon_admin_window_definition(*app);
  if (!parses_as_url(definition.url.value)) return;
  (void)app->build_window(definition);
}

}  // namespace varnek::app
