// The application core on the headless shell: start-up and the setup hook, update_settings,
// apply_settings, and the profile and session commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/apply_settings.h"
#include "app/profile_commands.h"
#include "app/settings_commands.h"
#include "app/setup.h"
#include "app/tray.h"
#include "auto_pin/auto_pin_state.h"
#include "common/utf8.h"
#include "core_test_support.h"
#include "loopback/loopback.h"
#include "platform/headless/process_script.h"
#include "rcon/rcon_config.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "shell/shortcut.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace varnek;
using namespace varnek::testing_core;
using varnek::testing_support::read_file;
using Json = nlohmann::json;
using testing::ElementsAre;

namespace {

shell::Shortcut shortcut(const std::string& text) {
  return shell::parse_shortcut(text).value();
}

settings::Settings managed_copy(const std::shared_ptr<shell::HeadlessApp>& app) {
  auto& managed = app->state<settings::ManagedSettings>();
  std::lock_guard lock(managed.mutex);
  return managed.value;
}

// The messages of "hotkeys.log", without their time stamps.
std::vector<std::string> hotkey_messages(const TempDataHome& home) {
  std::vector<std::string> out;
  const std::regex line(R"(^\[\d+\] (.*)$)");
  for (const std::string& text : read_lines(home.app_dir() / "hotkeys.log")) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    out.push_back(m[1]);
  }
  return out;
}

std::vector<std::string> tray_labels(const shell::HeadlessApp& app) {
  std::vector<std::string> out;
  std::optional<shell::TrayIcon> tray = app.tray();
  for (const shell::MenuItem& item : tray->menu) out.push_back(item.id + "=" + item.text);
  return out;
}

class Core : public testing::Test {
 protected:
  TempDataHome home;
  fs::path settings_file() const { return home.app_dir() / "settings.json"; }
  void store_settings(const settings::Settings& s) {
    fs::create_directories(home.app_dir());
    ASSERT_TRUE(settings::save_settings_file(settings_file(), s).ok());
  }
};

// --- start-up -----------------------------------------------------------------------------

TEST_F(Core, FirstStartAppliesTheDefaultsWithoutWritingTheFile) {
  auto app = start_app([](shell::HeadlessApp& a) {
    a.set_monitors({{"DP-1", {0, 0}, {800, 600}, 1.0}, {"HDMI-1", {1920, 0}, {2560, 1440}, 1.0}},
                   1);
  });
  ASSERT_FALSE(app->fatal_report()) << *app->fatal_report();

  EXPECT_TRUE(fs::is_directory(home.app_dir()));
  EXPECT_TRUE(fs::is_directory(home.app_dir() / "captures"));
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(managed_copy(app), settings::default_settings());

  auto main = app->window("main");
  EXPECT_FALSE(main->visible()) << "start-up never shows main";
  EXPECT_EQ(main->opacity(), 255);
  EXPECT_FALSE(main->ignores_cursor_events());
  EXPECT_EQ(main->size(), (shell::PhysicalSize{2560, 1440}));
  EXPECT_EQ(main->position(), (shell::PhysicalPosition{1920, 0}));
  EXPECT_THAT(app->autostart_facility().calls(), ElementsAre("disable"));

  EXPECT_THAT(
      hotkey_messages(home),
      ElementsAre("registered toggle -> Ctrl+M", "registered click_through -> Ctrl+Shift+M",
                  "registered screenshot_capture -> F8", "registered locate -> Ctrl+Shift+L"));
  EXPECT_FALSE(app->shortcuts().is_registered(shortcut("Ctrl+N")));
  EXPECT_FALSE(app->shortcuts().is_registered(shortcut("Ctrl+Shift+N")));

  ASSERT_TRUE(app->tray());
  EXPECT_THAT(tray_labels(*app),
              ElementsAre("toggle=Show / Hide  (Ctrl+M)",
                          "click_through=Toggle click-through  (Ctrl+Shift+M)",
                          "settings=Settings\xE2\x80\xA6", "rcon_admin=Open RCON Admin\xE2\x80\xA6",
                          "updates=Check for updates\xE2\x80\xA6", "quit=Quit"));
  EXPECT_EQ(app->tray()->tooltip, "varnek_map overlay  (Ctrl+M)");
  EXPECT_EQ(app->tray()->icon.rgba, core_test_config().default_icon.rgba);
}

TEST_F(Core, AppMainAssemblesTheBuilderInsideTheJobAndReturnsTheLoopsStatus) {
  std::vector<std::string> facilities;
  int status = app::app_main(
      [&](shell::AppBuilder builder, shell::AppConfig config) {
        facilities = builder.facilities;
        auto app = shell::build_headless(std::move(builder), std::move(config));
        app->click_menu("quit");
        app->run_until_idle();
        return app->exit_code().value_or(-1);
      },
      [] { return Result<shell::AppConfig>(core_test_config()); });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(platform::headless::kill_on_close_job_attached());
  EXPECT_THAT(facilities, ElementsAre("global-shortcut", "autostart", "updater", "dialog"));
}

TEST_F(Core, AConfigurationThatCannotBeBuiltEndsTheProcessWith101) {
  // Earlier tests left background threads running: the child runs the program anew rather than
  // going on from a fork of this one, which could hold a lock of one of them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testing_support::ScratchDirsInside child_folders(home.root());
  EXPECT_EXIT(app::app_main([](shell::AppBuilder, shell::AppConfig) { return 0; },
                            [] { return Result<shell::AppConfig>(make_error("no icon")); }),
              testing::ExitedWithCode(101),
              "the generated context failed during creation: no icon");
}

TEST_F(Core, AStoredHotkeyThatDoesNotParseRegistersTheDefaultButShowsTheStoredText) {
  settings::Settings stored = settings::default_settings();
  stored.hotkey_toggle = "Ctrl+Banana";
  stored.hotkey_click_through = "Ctrl+Shift+K";
  store_settings(stored);
  std::string file_before = read_file(settings_file());

  auto app = start_app();
  EXPECT_TRUE(app->shortcuts().is_registered(shortcut("Ctrl+M")));
  EXPECT_EQ(hotkey_messages(home)[0], "registered toggle -> Ctrl+Banana");
  EXPECT_EQ(hotkey_messages(home)[1], "registered click_through -> Ctrl+Shift+K");
  EXPECT_EQ(tray_labels(*app)[0], "toggle=Show / Hide  (Ctrl+Banana)");
  EXPECT_EQ(tray_labels(*app)[1], "click_through=Toggle click-through  (Ctrl+Shift+K)");
  EXPECT_EQ(app->tray()->tooltip, "varnek_map overlay  (Ctrl+M)");
  EXPECT_EQ(read_file(settings_file()), file_before) << "start-up writes no settings";

  ASSERT_TRUE(app->press(shortcut("Ctrl+M")));
  app->run_until_idle();
  EXPECT_TRUE(app->window("main")->visible()) << "the default shortcut acts as toggle";
}

TEST_F(Core, ARefusedRegistrationIsLoggedAndStartUpGoesOn) {
  auto app = start_app([](shell::HeadlessApp& a) {
    a.shortcuts().fail_registration(shortcut("F8"), "BadAccess (key grabbed by another client)");
  });
  ASSERT_FALSE(app->fatal_report());
  EXPECT_EQ(hotkey_messages(home)[2],
            "FAILED screenshot_capture -> F8: BadAccess (key grabbed by another client) (another "
            "app likely owns this keybind \xE2\x80\x94 try a different combo in Settings)");
  EXPECT_EQ(hotkey_messages(home).size(), 4u);
  EXPECT_TRUE(app->tray());
}

TEST_F(Core, ADamagedSettingsFileGivesTheDefaultsAndStaysAsItIs) {
  for (std::string text :
       {R"({"opacity": 0.5} {"opacity": 0.4})", R"({"opacity": "high"})", "not json"}) {
    write_text(settings_file(), text);
    auto app = start_app();
    EXPECT_EQ(managed_copy(app), settings::default_settings()) << text;
    EXPECT_EQ(read_file(settings_file()), text);
  }
}

// What the program makes holds the user's servers, names and ids: its folders are the user's
// alone (0700), and so are its files (0600).
TEST_F(Core, WhatTheProgramCreatesIsTheUsersAlone) {
  fs::remove_all(home.root() / "data");
  auto app = start_app();
  ASSERT_TRUE(call_command(app, "update_settings", {{"patch", {{"opacity", 0.5}}}}).ok);
  for (const fs::path& folder :
       {home.root() / "data", home.app_dir(), home.app_dir() / "captures"}) {
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  }
  for (const char* file : {"hotkeys.log", "settings.json"}) {
    EXPECT_EQ(fs::status(home.app_dir() / file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << file;
  }
}

TEST_F(Core, TheStoredSettingsAreLoadedAppliedAndNotCorrected) {
  settings::Settings stored = settings::default_settings();
  stored.opacity = 5.0;
  stored.click_through = true;
  stored.autostart = true;
  store_settings(stored);
  auto app = start_app();
  EXPECT_EQ(managed_copy(app).opacity, 5.0);
  EXPECT_EQ(app->window("main")->opacity(), 255);
  EXPECT_TRUE(app->window("main")->ignores_cursor_events());
  EXPECT_THAT(app->autostart_facility().calls(), ElementsAre("enable"));
}

TEST_F(Core, StartUpDeletesOnlyPngFilesOfTheScreenshotFolder) {
  fs::path captures = home.app_dir() / "captures";
  for (std::string name : {"a.png", "b.PNG", "c.png.txt", ".png", "e..png"})
    write_text(captures / name, "x");
  fs::create_directories(captures / "d.png");
  fs::create_directories(captures / "sub");
  write_text(captures / "sub" / "f.png", "x");

  auto app = start_app();
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(captures))
    left.push_back(fs::relative(entry.path(), captures).string());
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre(".png", "b.PNG", "c.png.txt", "d.png", "sub", "sub/f.png"));
}

TEST_F(Core, NoPrimaryMonitorKeepsTheDefinedSize) {
  auto app = start_app([](shell::HeadlessApp& a) { a.set_monitors({}, std::nullopt); });
  ASSERT_FALSE(app->fatal_report());
  auto main = app->window("main");
  EXPECT_THAT(main->log(), testing::Not(testing::Contains(testing::StartsWith("set_size"))));
  EXPECT_TRUE(app->tray());
}

TEST_F(Core, ATrayItemThatCannotBeBuiltEndsStartUpWithItsError) {
  auto app = start_app([](shell::HeadlessApp& a) { a.fail_menu_item("rcon_admin", "no menu"); });
  EXPECT_EQ(app->fatal_report(),
            "Failed to setup app: error encountered during setup hook: no menu");
  EXPECT_FALSE(app->tray());
}

TEST_F(Core, ATrayIconThatCannotBeBuiltEndsStartUpWithItsError) {
  auto app = start_app([](shell::HeadlessApp& a) { a.fail_tray("no status notifier"); });
  EXPECT_EQ(app->fatal_report(),
            "Failed to setup app: error encountered during setup hook: no status notifier");
}

TEST_F(Core, AMissingDefaultIconEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testing_support::ScratchDirsInside child_folders(home.root());
  shell::AppConfig config = core_test_config();
  config.default_icon = {};
  EXPECT_EXIT(start_app({}, config), testing::ExitedWithCode(101),
              "default window icon is required for tray\n");
}

TEST_F(Core, ASecondSetupStartsNoSecondThreadOrListener) {
  auto app = start_app();
  std::uint8_t flags[] = {app::AUTO_PIN_STARTED.load(), app::RCON_STARTED.load(),
                          app::DEATH_DETECTOR_STARTED.load()};
  EXPECT_THAT(flags, ElementsAre(1, 1, 1));
  // The listener is bound once per process; only a bind that failed (the port held by another
  // program) is tried again.
  const bool listening = loopback::LOOPBACK_STARTED.load() == 1;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(app::setup_app(app).ok());
  std::string log = testing::internal::GetCapturedStderr();
  if (listening) {
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("loopback")));
  } else {
    EXPECT_THAT(log, testing::HasSubstr("[overlay] loopback bind failed: "));
  }
}

// --- the tray menu ------------------------------------------------------------------------

TEST_F(Core, TrayMenuIdsRunTheirActions) {
  auto app = start_app();
  app->click_menu("toggle");
  app->run_until_idle();
  EXPECT_TRUE(app->window("main")->visible());

  for (std::string id : {"settings", "updates"}) app->click_menu(id);
  app->click_menu("rcon_admin");
  app->click_menu("mini_toggle");
  app->click_menu("click_through");
  app->click_menu("Quit");  // differs from "quit" in case only: nothing
  app->run_until_idle();
  EXPECT_THAT(app->built_labels(), ElementsAre("main", "settings", "rcon-admin", "minimap"));
  EXPECT_TRUE(managed_copy(app).click_through);
  EXPECT_TRUE(managed_copy(app).minimap_visible);
  EXPECT_FALSE(app->exit_code());

  app->click_menu("mini_click_through");
  app->click_menu("quit");
  app->run_until_idle();
  EXPECT_TRUE(managed_copy(app).minimap_click_through);
  EXPECT_EQ(app->exit_code(), 0);
}

// --- update_settings ----------------------------------------------------------------------

class UpdateSettings : public Core {
 protected:
  void SetUp() override { app = start_app(); }

  shell::Answer update(Json patch) {
    return call_command(app, "update_settings", {{"patch", patch}});
  }
  settings::Settings reply_of(const shell::Answer& answer) {
    EXPECT_TRUE(answer.ok) << answer.payload;
    auto parsed = settings::settings_from_value(Json::parse(answer.payload));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? parsed.value() : settings::Settings{};
  }

  std::shared_ptr<shell::HeadlessApp> app;
};

TEST_F(UpdateSettings, AnEmptyPatchStillAppliesSavesAndAnswers) {
  app->window("main")->clear_log();
  shell::Answer answer = update(Json::object());
  EXPECT_EQ(reply_of(answer), settings::default_settings());
  EXPECT_EQ(answer.payload, settings::settings_to_json_compact(settings::default_settings()));
  EXPECT_TRUE(fs::exists(settings_file()));
  EXPECT_THAT(app->window("main")->log(), testing::Contains("set_opacity 255"));
  EXPECT_THAT(app->autostart_facility().calls(), ElementsAre("disable", "disable"));
}

TEST_F(UpdateSettings, MergeRules) {
  struct Case {
    Json patch;
    std::function<void(settings::Settings&)> expect;
  };
  const Case cases[] = {
      {{{"opacity", 0}}, [](settings::Settings& s) { s.opacity = 0.1; }},
      {{{"opacity", 2}}, [](settings::Settings& s) { s.opacity = 1.0; }},
      {{{"opacity", 0.5}}, [](settings::Settings& s) { s.opacity = 0.5; }},
      {{{"hotkey_toggle", "Ctrl+"}}, [](settings::Settings&) {}},
      {{{"hotkey_locate", "Alt+F2"}}, [](settings::Settings& s) { s.hotkey_locate = "Alt+F2"; }},
      {{{"tracking_source", "RCON"}}, [](settings::Settings&) {}},
      {{{"tracking_source", ""}}, [](settings::Settings&) {}},
      {{{"tracking_source", "off"}}, [](settings::Settings& s) { s.tracking_source = "off"; }},
      {{{"rcon_port", 0}}, [](settings::Settings& s) { s.rcon_port = 0; }},
      {{{"rcon_host", nullptr}}, [](settings::Settings&) {}},
      {{{"rcon_host", " h "}, {"rcon_password", " p "}},
       [](settings::Settings& s) {
         s.rcon_host = " h ";
         s.rcon_password = " p ";
       }},
      {{{"hotkey_screenshot_capture", "F9"}, {"overlay_map_id", "m"}, {"minimap_visible", true}},
       [](settings::Settings&) {}},
  };
  for (const Case& c : cases) {
    settings::Settings expected = settings::default_settings();
    c.expect(expected);
    auto patch = settings::deserialize_settings_patch(c.patch);
    ASSERT_TRUE(patch.ok()) << c.patch.dump();
    EXPECT_EQ(app::merge_settings_patch(settings::default_settings(), *patch), expected)
        << c.patch.dump();
  }
}

TEST_F(UpdateSettings, TheReplyAndTheFileHoldTheMergedRecord) {
  settings::Settings after = reply_of(update({{"opacity", 0},
                                              {"tracking_source", "RCON"},
                                              {"hotkey_toggle", "nope"},
                                              {"streamer_mode", true}}));
  EXPECT_EQ(after.opacity, 0.1);
  EXPECT_EQ(after.tracking_source, "log");
  EXPECT_EQ(after.hotkey_toggle, "Ctrl+M");
  EXPECT_TRUE(after.streamer_mode);
  EXPECT_EQ(managed_copy(app), after);
  EXPECT_EQ(settings::load_settings_file(settings_file()).value(), after);
  EXPECT_EQ(app->window("main")->opacity(), 26);
}

TEST_F(UpdateSettings, ABadArgumentChangesNothing) {
  const std::pair<Json, std::string> cases[] = {
      {{{"patch", {{"rcon_port", 70000}, {"opacity", 0.5}}}},
       "invalid args `patch` for command `update_settings`: invalid value: integer `70000`, "
       "expected u16"},
      {{{"patch", {{"rcon_port", -1}}}},
       "invalid args `patch` for command `update_settings`: invalid value: integer `-1`, "
       "expected u16"},
      {Json::object(),
       "invalid args `patch` for command `update_settings`: command update_settings missing "
       "required key patch"},
  };
  for (const auto& [args, error] : cases) {
    shell::Answer answer = call_command(app, "update_settings", args);
    EXPECT_EQ(answer, (shell::Answer{false, error})) << args.dump();
  }
  EXPECT_EQ(managed_copy(app), settings::default_settings());
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(UpdateSettings, AChangedHotkeyIsUnregisteredThenRegisteredInTableOrder) {
  auto before = app->shortcuts().calls().size();
  reply_of(update({{"hotkey_locate", "Alt+L"},
                   {"hotkey_toggle", "Ctrl+Alt+M"},
                   {"hotkey_minimap_toggle", "Ctrl+Alt+N"},
                   {"hotkey_click_through", "Ctrl+Shift+M"}}));  // unchanged: untouched
  std::vector<std::string> calls = app->shortcuts().calls();
  calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_THAT(calls,
              ElementsAre("unregister Ctrl+M", "register Ctrl+Alt+M", "unregister Ctrl+N",
                          "register Ctrl+Alt+N", "unregister Ctrl+Shift+L", "register Alt+L"));
  EXPECT_FALSE(app->shortcuts().is_registered(shortcut("Ctrl+M")));
  EXPECT_TRUE(app->shortcuts().is_registered(shortcut("Ctrl+Alt+N")));
  EXPECT_EQ(hotkey_messages(home).size(), 4u) << "nothing more is logged";
}

TEST_F(UpdateSettings, AClickThroughChangeEmitsNoEvent) {
  app->clear_emitted();
  settings::Settings after = reply_of(update({{"click_through", true}}));
  EXPECT_TRUE(after.click_through);
  EXPECT_TRUE(app->window("main")->ignores_cursor_events());
  app->run_until_idle();
  for (const auto& e : app->emitted()) EXPECT_NE(e.event, "overlay:click-through");
}

// A change whose record the next start could not read back is refused, and changes nothing.
TEST_F(UpdateSettings, ARecordTooLargeToReadBackIsRefusedWhole) {
  reply_of(update({{"opacity", 0.5}}));
  const std::string before = read_file(settings_file());
  shell::Answer answer =
      update({{"rcon_host", std::string(17 * 1024 * 1024, 'h')}, {"opacity", 0.7}});
  EXPECT_FALSE(answer.ok);
  EXPECT_THAT(answer.payload, testing::MatchesRegex("the settings would take [0-9]+ bytes, more "
                                                    "than the 16777216 that a start reads back; "
                                                    "the change is not saved"));
  EXPECT_EQ(managed_copy(app).opacity, 0.5);
  EXPECT_EQ(managed_copy(app).rcon_host, "");
  EXPECT_EQ(app->window("main")->opacity(), 128);
  EXPECT_EQ(read_file(settings_file()), before);
}

// A save that fails is answered with its error, keeps the change for the session, and says why
// on the standard error.
TEST_F(UpdateSettings, AFailedSaveIsToldOnTheStandardError) {
  fs::create_directories(settings_file() / "inside");
  testing::internal::CaptureStderr();
  shell::Answer answer = update({{"opacity", 0.5}});
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, (shell::Answer{false, "the settings could not be saved: cannot replace " +
                                              settings_file().string() +
                                              ": Is a directory (os error 21); the change holds "
                                              "until the overlay ends and is saved with the next "
                                              "change that can be"}));
  EXPECT_EQ(managed_copy(app).opacity, 0.5);
  // The start's threads may write on the standard error meanwhile.
  EXPECT_THAT(
      told, testing::HasSubstr("[overlay] cannot save the settings to " + settings_file().string() +
                               ": cannot replace " + settings_file().string() +
                               ": Is a directory (os error 21)\n"));
}

// --- apply_settings -----------------------------------------------------------------------

TEST(OpacityAlpha, ClampedScaledAndRoundedHalfAwayFromZero) {
  const std::pair<double, int> cases[] = {{1.0, 255}, {0.9, 230}, {0.7, 179}, {0.5, 128},
                                          {0.35, 89}, {0.1, 26},  {0.05, 26}, {0.0, 26},
                                          {-1.0, 26}, {5.0, 255}};
  for (auto [opacity, alpha] : cases) EXPECT_EQ(app::opacity_alpha(opacity), alpha) << opacity;
}

TEST_F(Core, ApplySettingsFillsTheRconSlotOnlyForACompleteTarget) {
  auto app = start_app();
  struct Case {
    std::string source, host, password, player;
    std::uint16_t port;
    std::optional<rcon::RconConfig> expected;
  };
  const Case cases[] = {
      {"rcon", " 10.0.0.2 ", " pw ", " Bob ", 8881,
       rcon::RconConfig{"10.0.0.2", "pw", " Bob ", 8881}},
      {"rcon", "10.0.0.2", "pw", "", 0, std::nullopt},
      {"rcon", "   ", "pw", "", 8881, std::nullopt},
      {"rcon", "10.0.0.2", "", "", 8881, std::nullopt},
      {"off", "10.0.0.2", "pw", "", 8881, std::nullopt},
      {"log", "10.0.0.2", "pw", "", 8881, std::nullopt},
      {"RCON", "10.0.0.2", "pw", "", 8881, std::nullopt},
  };
  for (const Case& c : cases) {
    settings::Settings s = settings::default_settings();
    s.tracking_source = c.source;
    s.rcon_host = c.host;
    s.rcon_password = c.password;
    s.rcon_player_name = c.player;
    s.rcon_port = c.port;
    app::apply_settings(app, s);
    auto& slot = rcon::rcon_config_slot();
    std::lock_guard lock(slot.mutex);
    EXPECT_EQ(slot.config, c.expected) << c.source << "|" << c.host << "|" << c.port;
    EXPECT_EQ(slot.active, c.expected.has_value());
  }
}

TEST_F(Core, ApplySettingsFollowsTheGameLogOnlyForLogTrackingWithAPath) {
  auto app = start_app();
  struct Case {
    std::string source, path;
    std::optional<std::string> followed;
  };
  const Case cases[] = {
      {"log", "  /games/SCUM.log \t", "/games/SCUM.log"}, {"log", "   ", std::nullopt},
      {"off", "/games/SCUM.log", std::nullopt},           {"rcon", "/games/SCUM.log", std::nullopt},
      {"Log", "/games/SCUM.log", std::nullopt},
  };
  for (const Case& c : cases) {
    settings::Settings s = settings::default_settings();
    s.tracking_source = c.source;
    s.auto_pin_log_path = c.path;
    s.auto_pin_log_regex = "(?P<x>\\d+) (?P<y>\\d+)";
    app::apply_settings(app, s);
    auto state = auto_pin::lock_auto_pin_state();
    ASSERT_EQ(state->config.has_value(), c.followed.has_value()) << c.source << "|" << c.path;
    if (c.followed) {
      EXPECT_EQ(state->config->log_path, *c.followed);
      EXPECT_EQ(state->config->pattern, s.auto_pin_log_regex);
    }
  }
}

TEST_F(Core, ApplySettingsSwitchesLaunchAtLoginEveryTime) {
  auto app = start_app();
  settings::Settings s = settings::default_settings();
  app::apply_settings(app, s);
  s.autostart = true;
  app::apply_settings(app, s);
  app::apply_settings(app, s);
  EXPECT_THAT(app->autostart_facility().calls(),
              ElementsAre("disable", "disable", "enable", "enable"));
}

TEST_F(Core, ApplySettingsSetsTheMinimapClickThroughOnlyOnAnExistingMinimap) {
  auto app = start_app();
  settings::Settings s = settings::default_settings();
  s.minimap_click_through = true;
  app::apply_settings(app, s);  // no minimap yet: nothing to do
  app->click_menu("mini_toggle");
  app->run_until_idle();
  ASSERT_TRUE(app->window("minimap"));
  EXPECT_FALSE(app->window("minimap")->ignores_cursor_events());
  app::apply_settings(app, s);
  EXPECT_TRUE(app->window("minimap")->ignores_cursor_events());
}

// --- profiles and session -----------------------------------------------------------------

Json profile(const std::string& id, const std::string& name, Json srvfs = nullptr) {
  Json p = {{"id", id}, {"name", name}, {"host", "10.0.0.1"}, {"port", 8881}, {"password", "pw"}};
  if (!srvfs.is_null()) p["srvfs"] = srvfs;
  return p;
}

std::vector<std::string> names_of(const shell::Answer& answer) {
  EXPECT_TRUE(answer.ok) << answer.payload;
  std::vector<std::string> out;
  for (const Json& p : Json::parse(answer.payload))
    out.push_back(p["id"].get<std::string>() + ":" + p["name"].get<std::string>());
  return out;
}

class Profiles : public Core {
 protected:
  void SetUp() override { app = start_app(); }
  shell::Answer save(Json p) { return call_command(app, "save_rcon_profile", {{"profile", p}}); }
  shell::Answer remove(const std::string& id) {
    return call_command(app, "delete_rcon_profile", {{"id", id}});
  }
  std::vector<std::string> stored() {
    std::vector<std::string> out;
    settings::Settings saved = settings::load_settings_file(settings_file()).value();
    for (const auto& p : saved.rcon_profiles) out.push_back(p.id + ":" + p.name);
    return out;
  }
  std::shared_ptr<shell::HeadlessApp> app;
};

TEST_F(Profiles, SaveAppendsOrReplacesInPlace) {
  Json ftp = {{"protocol", "ftp"}, {"log_dir", "/logs"}, {"host", "h"},
              {"port", 21},        {"user", "u"},        {"password", "p"}};
  save(profile("a", "A"));
  save(profile("b", "B", ftp));
  EXPECT_THAT(names_of(save(profile("c", "C"))), ElementsAre("a:A", "b:B", "c:C"));

  EXPECT_THAT(names_of(save(profile("b", "B2"))), ElementsAre("a:A", "b:B2", "c:C"));
  EXPECT_THAT(stored(), ElementsAre("a:A", "b:B2", "c:C"));
  auto srvfs = app::find_profile_srvfs(app->state<settings::ManagedSettings>(), "b");
  ASSERT_TRUE(srvfs.ok());
  EXPECT_EQ(*srvfs, srvfs::SrvFsConfig{}) << "nothing of the old profile is kept";
  EXPECT_THAT(names_of(call_command(app, "list_rcon_profiles")), ElementsAre("a:A", "b:B2", "c:C"));
}

TEST_F(Profiles, DuplicateIdsAndTheEmptyId) {
  settings::Settings s = settings::default_settings();
  settings::RconProfile first{"x", "first", "h", 1, "p", {}};
  settings::RconProfile second{"x", "second", "h", 2, "p", {}};
  second.srvfs.log_dir = "/second";
  s.rcon_profiles = {first, {"y", "Y", "h", 3, "p", {}}, second};
  {
    auto& managed = app->state<settings::ManagedSettings>();
    std::lock_guard lock(managed.mutex);
    managed.value = s;
  }
  EXPECT_EQ(app::find_profile_srvfs(app->state<settings::ManagedSettings>(), "x")->log_dir, "");
  EXPECT_THAT(names_of(save(profile("x", "new"))), ElementsAre("x:new", "y:Y", "x:second"));
  EXPECT_THAT(names_of(remove("x")), ElementsAre("y:Y"));

  EXPECT_THAT(names_of(save(profile("", "nameless"))), ElementsAre("y:Y", ":nameless"));
  EXPECT_THAT(names_of(remove("")), ElementsAre("y:Y"));
  EXPECT_THAT(stored(), ElementsAre("y:Y"));
}

TEST_F(Profiles, DeletingAnUnknownIdStillRewritesTheFile) {
  save(profile("a", "A"));
  fs::remove(settings_file());
  EXPECT_THAT(names_of(remove("zzz")), ElementsAre("a:A"));
  EXPECT_THAT(stored(), ElementsAre("a:A"));
}

TEST_F(Profiles, ARefusedProfileChangesNothing) {
  save(profile("a", "A"));
  std::string file = read_file(settings_file());
  Json no_password = profile("b", "B");
  no_password.erase("password");
  Json big_port = profile("b", "B");
  big_port["port"] = 65536;
  Json null_srvfs = profile("b", "B");
  null_srvfs["srvfs"] = nullptr;
  for (const Json& p : {no_password, big_port, null_srvfs}) {
    shell::Answer answer = save(p);
    EXPECT_FALSE(answer.ok);
    EXPECT_THAT(answer.payload,
                testing::StartsWith("invalid args `profile` for command `save_rcon_profile`: "))
        << p.dump();
  }
  EXPECT_EQ(read_file(settings_file()), file);
  EXPECT_THAT(names_of(call_command(app, "list_rcon_profiles")), ElementsAre("a:A"));
}

TEST_F(Profiles, FindProfileSrvfsMatchesTheExactId) {
  save(profile("ABC", "A"));
  auto found = app::find_profile_srvfs(app->state<settings::ManagedSettings>(), "abc");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "profile abc not found");
}

TEST_F(Profiles, OverlaySessionIsStoredUntrimmed) {
  shell::Answer answer =
      call_command(app, "set_overlay_session", {{"discordId", " 42 "}, {"mapId", ""}});
  EXPECT_EQ(answer, (shell::Answer{true, "null"}));
  EXPECT_EQ(managed_copy(app).overlay_discord_id, " 42 ");
  EXPECT_EQ(settings::load_settings_file(settings_file())->overlay_discord_id, " 42 ");
  shell::Answer settings = call_command(app, "get_settings");
  EXPECT_EQ(Json::parse(settings.payload)["overlay_discord_id"], " 42 ");
  EXPECT_EQ(call_command(app, "set_overlay_session", {{"discordId", "1"}}),
            (shell::Answer{false,
                           "invalid args `mapId` for command `set_overlay_session`: command "
                           "set_overlay_session missing required key mapId"}));
}

TEST_F(Profiles, WindowCommands) {
  EXPECT_EQ(call_command(app, "open_rcon_admin_window"), (shell::Answer{true, "null"}));
  EXPECT_TRUE(app->window("rcon-admin"));
  EXPECT_EQ(call_command(app, "hide_minimap_cmd"), (shell::Answer{true, "null"}));
  EXPECT_FALSE(managed_copy(app).minimap_visible);
  EXPECT_TRUE(fs::exists(settings_file())) << "hiding the minimap records it";
}

}  // namespace

namespace {

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  host \t", "host"},
      {"\xC2\xA0host\xE3\x80\x80", "host"},  // U+00A0 and U+3000
      {"a b", "a b"},
      {" \r\n ", ""},
      {"x\xA0", "x\xA0"},  // a lone continuation byte is not white space
      {"\xE2\x80\x83"
       "\xE2\x80\x8B",
       "\xE2\x80\x8B"},  // U+2003 goes, U+200B is no white space
  };
  for (const auto& [text, trimmed] : cases)
    EXPECT_EQ(trim_unicode_white_space(text), trimmed) << text;
}

}  // namespace
