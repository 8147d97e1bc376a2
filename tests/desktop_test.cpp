// The desktop backend's helpers that need no display: key names to keysyms, held keys under
// both kinds of auto-repeat, the autostart entry and its file, the chooser's extension
// patterns and the page for a failed navigation.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "shell/desktop/gtk_file_dialogs.h"
#include "shell/desktop/held_keys.h"
#include "shell/desktop/load_error_page.h"
#include "shell/desktop/x11_keys.h"
#include "shell/desktop/xdg_autostart.h"
#include "test_support.h"

namespace varnek::shell::desktop {
namespace {

TEST(DesktopKeys, CanonicalNamesMapToKeysyms) {
  const struct {
    const char* name;
    std::optional<unsigned long> keysym;
  } cases[] = {
      {"M", XK_m},
      {"m", XK_m},
      {"KeyL", XK_l},
      {"F8", XK_F8},
      {"F24", XK_F24},
      {"Digit1", XK_1},
      {"1", XK_1},
      {"Space", XK_space},
      {"ArrowUp", XK_Up},
      {"arrowleft", XK_Left},
      {"Numpad0", XK_KP_0},
      {"Numpad9", XK_KP_9},
      {"NumpadAdd", XK_KP_Add},
      {"Minus", XK_minus},
      {"Equal", XK_equal},
      {"Backquote", XK_grave},
      {"F0", std::nullopt},
      {"F25", std::nullopt},
      {"F100", std::nullopt},
      {"Digit", std::nullopt},
      {"", std::nullopt},
      {"Nope", std::nullopt},
      {"Ctrl", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysym_for_key(c.name), c.keysym) << c.name;
  }
}

// Key events as the grab receives them, fed through HeldKeys the way the shortcut filter does;
// the answer is what reached the handler ("press"/"release").
struct KeyEvent {
  bool press;
  unsigned int keycode;
  unsigned long time;
  std::optional<unsigned long> next_press = std::nullopt;  // a press queued behind a release
};

std::vector<std::string> acted(const std::vector<KeyEvent>& events) {
  HeldKeys keys;
  std::vector<std::string> seen;
  for (const KeyEvent& e : events) {
    if (e.press) {
      if (keys.repeats(e.keycode, e.time)) continue;
      keys.press(e.keycode);
      seen.push_back("press " + std::to_string(e.keycode));
    } else if (!keys.held(e.keycode) || keys.release(e.keycode, e.time, e.next_press)) {
      seen.push_back("release " + std::to_string(e.keycode));
    }
  }
  return seen;
}

TEST(DesktopHeldKeys, AHeldKeyActsOnceUnderEitherAutoRepeat) {
  using Seen = std::vector<std::string>;
  const Seen once = {"press 58", "release 58"};
  // Detectable auto-repeat: presses only, until the one release.
  EXPECT_EQ(acted({{true, 58, 100}, {true, 58, 600}, {true, 58, 633}, {false, 58, 700}}), once);
  // Classic repeat pairs, each press seen queued behind its release.
  EXPECT_EQ(acted({{true, 58, 100},
                   {false, 58, 600, 600},
                   {true, 58, 600},
                   {false, 58, 633, 633},
                   {true, 58, 633},
                   {false, 58, 700}}),
            once);
  // A pair whose press had not arrived yet: the press is still known by its timestamp, and
  // the later release only ends what already ended.
  EXPECT_EQ(acted({{true, 58, 100}, {false, 58, 600}, {true, 58, 600}, {false, 58, 700}}),
            (Seen{"press 58", "release 58", "release 58"}));
  // Two real presses, and a press of another key while one is held, each act.
  EXPECT_EQ(acted({{true, 58, 100}, {false, 58, 180, 400}, {true, 58, 400}, {false, 58, 480}}),
            (Seen{"press 58", "release 58", "press 58", "release 58"}));
  EXPECT_EQ(
      acted(
          {{true, 58, 100}, {true, 74, 200}, {true, 58, 600}, {false, 74, 650}, {false, 58, 700}}),
      (Seen{"press 58", "press 74", "release 74", "release 58"}));
}

TEST(DesktopHeldKeys, AForgottenKeyPressesAfresh) {
  HeldKeys keys;
  keys.press(58);
  keys.forget(58);
  EXPECT_FALSE(keys.held(58));
  EXPECT_FALSE(keys.repeats(58, 100));
}

TEST(DesktopAutostart, EntryQuotesTheExecutableForTheDesktopEntryFormat) {
  EXPECT_EQ(autostart_entry_text("varnek_map overlay", "/opt/varnek/varnek-overlay"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=varnek_map overlay\n"
            "Exec=\"/opt/varnek/varnek-overlay\"\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // Blanks stay inside the quotes; ", `, $ and \ are escaped for the argument, the backslashes
  // once more for the key's value; % is doubled; a line break cannot start a key of its own.
  const std::string text = autostart_entry_text("two\nlines", "/home/a b/\"q\" `c` $HOME\\x %f");
  EXPECT_NE(text.find("Exec=\"/home/a b/\\\\\"q\\\\\" \\\\`c\\\\` \\\\$HOME\\\\\\\\x %%f\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Name=two lines\n"), std::string::npos) << text;
}

class AutostartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }

  testing_support::ScratchDir scratch_{"varnek-autostart"};
  const std::filesystem::path root_ = scratch_.path();
};

TEST_F(AutostartFile, EnableWritesTheEntryAndDisableRemovesIt) {
  XdgAutostart autostart("varnek_map overlay", "/usr/bin/varnek-overlay");
  const auto entry = root_ / "config" / "autostart" / "varnek-overlay.desktop";
  ASSERT_EQ(autostart_entry_path().value(), entry);
  EXPECT_FALSE(autostart.is_enabled().value());
  EXPECT_TRUE(autostart.disable().ok()) << "disabling what is not enabled is no error";

  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled().value());
  EXPECT_EQ(testing_support::read_file(entry),
            autostart_entry_text("varnek_map overlay", "/usr/bin/varnek-overlay"));
  ASSERT_TRUE(autostart.enable().ok()) << "enabling twice replaces the entry";
  EXPECT_FALSE(std::filesystem::exists(entry.string() + ".tmp"));

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(autostart.is_enabled().value());
}

TEST_F(AutostartFile, ARelativeConfigHomeIsIgnoredAndNoHomeAtAllFails) {
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(autostart_entry_path().value(),
            root_ / "home" / ".config" / "autostart" / "varnek-overlay.desktop");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  auto path = autostart_entry_path();
  ASSERT_FALSE(path.ok());
  XdgAutostart autostart("varnek_map overlay", "/usr/bin/varnek-overlay");
  EXPECT_EQ(autostart.enable().error(), path.error());
}

TEST(DesktopDialogs, ExtensionPatternsIgnoreLetterCase) {
  EXPECT_EQ(extension_pattern("log"), "*.[lL][oO][gG]");
  EXPECT_EQ(extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(extension_pattern("7z"), "*.7[zZ]");
  EXPECT_EQ(extension_pattern("a[b]"), "*.[aA][[][bB][]]");
  EXPECT_EQ(extension_pattern("*"), "*");
}

// The message names what failed to load, which a page may choose: it is shown as text only.
TEST(DesktopLoadErrorPage, TheMessageIsShownAsText) {
  const std::string page =
      load_error_page("Could not connect to <img src=x onerror=\"alert(1)\"> & 'more'");
  EXPECT_NE(page.find("Could not connect to &lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; "
                      "&apos;more&apos;"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace varnek::shell::desktop
