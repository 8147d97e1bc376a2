// The global hotkeys on the headless shell: parse-or-default, the handler, the screenshot press,
// the locate debounce and "hotkeys.log".
#include "app/hotkeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/hotkey_log.h"
#include "app/locate_debounce.h"
#include "app/windows.h"
#include "core_test_support.h"
#include "settings/settings_file.h"
#include "shell/shortcut.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace varnek;
using namespace varnek::testing_core;
using testing::ElementsAre;
using varnek::testing_support::read_file;

namespace {

shell::Shortcut shortcut(const std::string& text) {
  return shell::parse_shortcut(text).value();
}

TEST(ParseOrDefault, TheSettingTextOrElseItsDefault) {
  using Parse = std::optional<shell::Shortcut> (*)(std::string_view);
  const std::tuple<Parse, std::string, std::string> cases[] = {
      {app::parse_hotkey_toggle_or_default, "Alt+T", "Alt+T"},
      {app::parse_hotkey_toggle_or_default, "Ctrl+", "Ctrl+M"},
      {app::parse_hotkey_click_through_or_default, "", "Ctrl+Shift+M"},
      {app::parse_hotkey_minimap_toggle_or_default, "M+Ctrl+K", "Ctrl+N"},
      {app::parse_hotkey_minimap_click_through_or_default, "Ctrl+Shift", "Ctrl+Shift+N"},
      {app::parse_hotkey_screenshot_capture_or_default, "F99x", "F8"},
      {app::parse_hotkey_screenshot_capture_or_default, "F9", "F9"},
      {app::parse_hotkey_locate_or_default, "nonsense", "Ctrl+Shift+L"},
  };
  for (const auto& [parse, text, expected] : cases) {
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, shortcut(expected)) << text;
  }
}

class Hotkeys : public testing::Test {
 protected:
  void start(const std::function<void(settings::Settings&)>& edit = {}) {
    settings::Settings stored = settings::default_settings();
    if (edit) {
      edit(stored);
      fs::create_directories(home.app_dir());
      ASSERT_TRUE(settings::save_settings_file(home.app_dir() / "settings.json", stored).ok());
    }
    app = start_app();
    ASSERT_FALSE(app->fatal_report());
  }
  void press(const std::string& text, shell::ShortcutState state = shell::ShortcutState::Pressed) {
    app::on_shortcut(app, shortcut(text), state);
    app->run_until_idle();
  }
  settings::Settings settings() {
    auto& managed = app->state<settings::ManagedSettings>();
    std::lock_guard lock(managed.mutex);
    return managed.value;
  }
  std::vector<std::string> log_lines() { return read_lines(home.app_dir() / "hotkeys.log"); }

  TempDataHome home;
  std::shared_ptr<shell::HeadlessApp> app;
};

TEST_F(Hotkeys, OnlyPressesAct) {
  start();
  press("Ctrl+M");
  press("Ctrl+M", shell::ShortcutState::Released);
  EXPECT_TRUE(app->window("main")->visible());
  press("Ctrl+M");
  EXPECT_FALSE(app->window("main")->visible());
}

TEST_F(Hotkeys, EachSettingRunsItsActionAndTheEarlierOfTwoEqualShortcutsWins) {
  start([](settings::Settings& s) {
    s.hotkey_minimap_toggle = "Alt+1";
    s.hotkey_minimap_click_through = "Ctrl+M";  // the same as toggle: never acts
  });
  press("Ctrl+Shift+M");
  EXPECT_TRUE(settings().click_through);
  press("Alt+1");
  EXPECT_TRUE(app->window("minimap")) << "the minimap toggle matches although not registered";
  press("Ctrl+M");
  EXPECT_TRUE(app->window("main")->visible());
  EXPECT_FALSE(settings().minimap_click_through);
  press("Ctrl+Shift+N");  // the default of nothing any more
  EXPECT_FALSE(settings().minimap_click_through);
  press("Alt+9");  // matches nothing
}

TEST_F(Hotkeys, AScreenshotPressBringsAHiddenOverlayUpAndLogsTheCapture) {
  start();
  auto main = app->window("main");
  main->clear_log();
  press("F8");
  EXPECT_THAT(main->log(), ElementsAre("is_visible", "show", "set_focus", "eval"));
  EXPECT_EQ(main->scripts().back(), app::page_visibility_script(true));
  ASSERT_TRUE(eventually(app, [&] { return log_lines().size() == 5; }))
      << testing::PrintToString(log_lines());
  EXPECT_THAT(log_lines().back(), testing::MatchesRegex(R"(\[[0-9]+\] screenshot_capture -> .*)"));

  main->clear_log();
  press("F8");  // visible already: the window is left alone
  EXPECT_THAT(main->log(), ElementsAre("is_visible"));
  EXPECT_TRUE(eventually(app, [&] { return log_lines().size() == 6; }));
}

TEST(LocateDebounce, PressesWithinTwoSecondsOfTheLastAcceptedOneAreDropped) {
  std::atomic<std::int64_t> last{0};
  const std::int64_t t0 = 1'700'000'000'000;
  const std::pair<std::int64_t, bool> presses[] = {
      {t0, true},         {t0 + 1500, false}, {t0 + 2100, true},
      {t0 + 4099, false}, {t0 + 4100, true},  {t0 + 1000, false},  // the clock was set back
      {t0 + 6100, true},
  };
  for (auto [now, accepted] : presses) {
    EXPECT_EQ(app::accept_locate_press(last, now), accepted) << now - t0;
  }
  EXPECT_EQ(last.load(), t0 + 6100);

  std::atomic<std::int64_t> fresh{0};
  EXPECT_TRUE(app::accept_locate_press(fresh, 5)) << "no press accepted yet";
}

TEST_F(Hotkeys, AnAcceptedLocatePressRunsTheJobWithItsPressTimeAsNonce) {
  start();
  const std::int64_t t0 = 1'800'000'000'000;
  app::LAST_LOCATE_MS.store(0);
  for (std::int64_t at : {t0, t0 + 1500, t0 + 2100}) app::trigger_locate(app, at);
  auto nonces = [&] {
    std::vector<std::string> out;
    for (const auto& e : app->emitted()) {
      if (e.event == "locate-result") {
        out.push_back(nlohmann::json::parse(e.payload)["nonce"].dump());
      }
    }
    return out;
  };
  ASSERT_TRUE(eventually(app, [&] { return nonces().size() >= 2; }));
  EXPECT_THAT(nonces(),
              testing::UnorderedElementsAre(std::to_string(t0), std::to_string(t0 + 2100)));
}

TEST(HotkeyLog, AppendsKeepingWhateverHistoryTheFileHolds) {
  TempDataHome home;
  fs::path file = home.root() / "hotkeys.log";
  const std::string old_history = "[1] registered toggle -> Ctrl+M\n\xFF\xFE not text\n";
  write_text(file, old_history);
  app::append_hotkey_log_line(file, "registered locate -> Ctrl+Shift+L", 1700000000);
  EXPECT_EQ(read_file(file), old_history + "[1700000000] registered locate -> Ctrl+Shift+L\n");
}

TEST(HotkeyLog, LinesWrittenAtOnceAllArriveWhole) {
  TempDataHome home;
  fs::path file = home.root() / "hotkeys.log";
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        app::append_hotkey_log_line(
            file, "writer " + std::to_string(t) + " line " + std::to_string(i), 7);
      }
    });
  }
  for (auto& w : writers) w.join();
  std::vector<std::string> lines = read_lines(file);
  ASSERT_EQ(lines.size(), 400u);
  for (const std::string& line : lines) {
    EXPECT_THAT(line, testing::MatchesRegex(R"(\[7\] writer [0-7] line [0-9]+)"));
  }
}

}  // namespace
