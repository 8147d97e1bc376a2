// The four windows: definitions, toggles, the page-visibility script and the base URL.
#include "app/windows.h"

#include <gtest/gtest.h>

#include "core_test_support.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace varnek::app {
namespace {

const std::string kVisibleScript =
    "try { Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => "
    "'visible' }); Object.defineProperty(document, 'hidden', { configurable: true, get: () => "
    "false }); document.dispatchEvent(new Event('visibilitychange')); } catch (e) { /* "
    "defineProperty may fail if already shadowed; harmless */ }";
const std::string kHiddenScript =
    "try { Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => "
    "'hidden' }); Object.defineProperty(document, 'hidden', { configurable: true, get: () => "
    "true }); document.dispatchEvent(new Event('visibilitychange')); } catch (e) { /* "
    "defineProperty may fail if already shadowed; harmless */ }";
const std::string kReloadScript =
    "if(window.location.pathname==='/overlay/minimap'){window.location.reload()}";

class Windows : public ::testing::Test {
 protected:
  void start(std::string base = "https://varnek.example.com") {
    shell::AppBuilder builder;
    auto managed = std::make_shared<settings::ManagedSettings>();
    managed->value = settings::default_settings();
    builder.manage(managed);
    settings = managed;
    shell::AppConfig config = testing_core::core_test_config();
    config.web_base_url = std::move(base);
    app = shell::build_headless(std::move(builder), std::move(config));
  }
  void SetUp() override { start(); }

  std::optional<settings::Settings> saved() const {
    auto path = settings::settings_path(*app);
    if (!path || !std::filesystem::exists(*path)) return std::nullopt;
    auto loaded = settings::load_settings_file(*path);
    if (!loaded) return std::nullopt;
    return loaded.value();
  }

  testing_core::TempDataHome home;
  std::shared_ptr<settings::ManagedSettings> settings;
  std::shared_ptr<shell::HeadlessApp> app;
};

TEST_F(Windows, PageVisibilityScriptsAreByteExact) {
  EXPECT_EQ(page_visibility_script(true), kVisibleScript);
  EXPECT_EQ(page_visibility_script(false), kHiddenScript);
  EXPECT_EQ(kMinimapReloadScript, kReloadScript);
}

TEST_F(Windows, ToggleOverlayTellsThePageBeforeHidingAndAfterShowing) {
  auto main = app->window("main");
  toggle_overlay(app);
  EXPECT_EQ(main->log(), (std::vector<std::string>{"is_visible", "show", "set_focus", "eval"}));
  EXPECT_EQ(main->scripts(), std::vector<std::string>{kVisibleScript});
  main->clear_log();
  toggle_overlay(app);
  EXPECT_EQ(main->log(), (std::vector<std::string>{"is_visible", "eval", "hide"}));
  EXPECT_EQ(main->scripts(), std::vector<std::string>{kHiddenScript});
  EXPECT_FALSE(main->visible());

  // A failing visibility query counts as hidden: the overlay is shown.
  main->clear_log();
  ASSERT_TRUE(main->show());
  main->fail("is_visible", "query failed");
  toggle_overlay(app);
  EXPECT_EQ(main->scripts(), std::vector<std::string>{kVisibleScript});
  EXPECT_FALSE(saved());  // the overlay toggle never touches the settings
}

TEST_F(Windows, ClickThroughTogglesEmitTheStoredValueAndSave) {
  auto main = app->window("main");
  toggle_click_through(app);
  EXPECT_TRUE(main->ignores_cursor_events());
  ASSERT_TRUE(saved());
  EXPECT_TRUE(saved()->click_through);
  toggle_click_through(app);
  EXPECT_FALSE(main->ignores_cursor_events());
  EXPECT_FALSE(saved()->click_through);
  EXPECT_FALSE(settings->value.click_through);
  auto events = app->emitted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "overlay:click-through");
  EXPECT_EQ(events[0].payload, "true");
  EXPECT_EQ(events[1].payload, "false");
  EXPECT_FALSE(events[0].target);
}

TEST_F(Windows, MinimapToggleBuildsReloadsShowsThenHides) {
  settings->value.minimap_click_through = true;
  toggle_minimap(app);
  auto minimap = app->window("minimap");
  ASSERT_TRUE(minimap);
  EXPECT_EQ(minimap->url(), "https://varnek.example.com/overlay/minimap?v=0.5.17");
  EXPECT_EQ(minimap->definition().title, "varnek_map minimap");
  EXPECT_TRUE(minimap->definition().skip_taskbar && minimap->definition().transparent &&
              minimap->definition().always_on_top && !minimap->definition().decorations);
  EXPECT_EQ(minimap->log(), (std::vector<std::string>{"eval", "show", "set_focus", "eval"}));
  EXPECT_EQ(minimap->scripts(), (std::vector<std::string>{kReloadScript, kVisibleScript}));
  // A new minimap is not given the click-through setting until it is applied again.
  EXPECT_FALSE(minimap->ignores_cursor_events());
  EXPECT_TRUE(saved()->minimap_visible);

  minimap->clear_log();
  toggle_minimap(app);
  EXPECT_EQ(minimap->log(), (std::vector<std::string>{"is_visible", "eval", "hide"}));
  EXPECT_FALSE(saved()->minimap_visible);
  EXPECT_EQ(app->built_labels(), (std::vector<std::string>{"main", "minimap"}));

  toggle_minimap_click_through(app);
  EXPECT_FALSE(minimap->ignores_cursor_events());  // was true: now false
  EXPECT_FALSE(saved()->minimap_click_through);
  EXPECT_TRUE(app->emitted().empty());
}

TEST_F(Windows, AFailedMinimapBuildLeavesTheSettingAlone) {
  app->fail_next_build("no display");
  toggle_minimap(app);
  EXPECT_FALSE(app->window("minimap"));
  EXPECT_FALSE(saved());
}

TEST_F(Windows, HideMinimapWithoutAWindowStillSaves) {
  settings->value.minimap_visible = true;
  hide_minimap(app);
  ASSERT_TRUE(saved());
  EXPECT_FALSE(saved()->minimap_visible);
  EXPECT_FALSE(settings->value.minimap_visible);
}

TEST_F(Windows, TrailingSlashesOfTheBaseLeaveOneSlash) {
  app.reset();
  start("https://varnek.example.com///");
  toggle_minimap(app);
  show_rcon_admin_window(app);
  ASSERT_TRUE(app->window("minimap"));
  ASSERT_TRUE(app->window("rcon-admin"));
  EXPECT_EQ(app->window("minimap")->url(), "https://varnek.example.com/overlay/minimap?v=0.5.17");
  EXPECT_EQ(app->window("rcon-admin")->url(), "https://varnek.example.com/admin/rcon?v=0.5.17");
}

TEST_F(Windows, AnUnparsableBaseBuildsNoRemoteWindow) {
  app.reset();
  start("not a url");
  toggle_minimap(app);
  show_rcon_admin_window(app);
  EXPECT_EQ(app->built_labels(), std::vector<std::string>{"main"});
  EXPECT_FALSE(saved());
}

TEST_F(Windows, SettingsAndAdminWindowsAreBuiltOnceThenShown) {
  show_settings_window(app);
  show_rcon_admin_window(app);
  auto settings_window = app->window("settings");
  auto admin = app->window("rcon-admin");
  ASSERT_TRUE(settings_window && admin);
  EXPECT_EQ(settings_window->url(), "varnek://localhost/settings.html");
  EXPECT_EQ(settings_window->definition().title, "varnek_map overlay \xE2\x80\x94 settings");
  EXPECT_EQ(admin->definition().title, "varnek_map \xE2\x80\x94 RCON Admin");
  EXPECT_TRUE(settings_window->visible() && admin->visible());
  EXPECT_FALSE(settings_window->definition().always_on_top || admin->definition().always_on_top);

  ASSERT_TRUE(settings_window->hide());
  ASSERT_TRUE(admin->close());
  show_settings_window(app);
  show_rcon_admin_window(app);
  EXPECT_TRUE(settings_window->visible());
  EXPECT_TRUE(settings_window->focused());
  EXPECT_EQ(app->built_labels(),
            (std::vector<std::string>{"main", "settings", "rcon-admin", "rcon-admin"}));
}

TEST_F(Windows, ClickThroughAppliesOnlyToExistingWindows) {
  apply_minimap_click_through(app, true);  // no minimap: nothing to do
  apply_click_through(app, true);
  EXPECT_TRUE(app->window("main")->ignores_cursor_events());
  toggle_minimap(app);
  apply_minimap_click_through(app, true);
  EXPECT_TRUE(app->window("minimap")->ignores_cursor_events());
}

}  // namespace
}  // namespace varnek::app
