// send_key_to_scum through the headless call path: the key table, the two-step window choice and
// the input queue.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/game_keys.h"
#include "app/invoke_handler.h"
#include "capture_images.h"
#include "dispatch_call.h"
#include "platform/headless/desktop_script.h"
#include "shell/headless/headless_app.h"

namespace varnek::app {
namespace {

using platform::headless::DesktopScript;
using platform::headless::ScriptedWindow;
using shell::Answer;

class SendKey : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::set_desktop({});
    app_ = testing::app_granting({"send_key_to_scum"});
    app_->run_until_idle();
  }

  static void windows(std::vector<ScriptedWindow> list) {
    platform::headless::edit_desktop([&](DesktopScript& d) { d.windows = std::move(list); });
  }

  Answer press(const std::string& key) {
    return app_->call("send_key_to_scum", nlohmann::json{{"key", key}});
  }

  std::shared_ptr<shell::HeadlessApp> app_;
};

TEST_F(SendKey, KeyTable) {
  struct Case {
    std::string key;
    std::optional<platform::VirtualKey> code;
  };
  const std::vector<Case> cases{
      {"m", 0x4D},
      {"M", 0x4D},
      {"a", 0x41},
      {"Z", 0x5A},
      {"0", 0x30},
      {"9", 0x39},
      {"F1", 0x70},
      {"f5", 0x74},
      {"F9", 0x78},
      {"F10", 0x79},
      {"F11", 0x7A},
      {"f12", 0x7B},
      {"\xC4\xB1", 0x49},  // dotless i upper-cases to I
      {"F0", std::nullopt},
      {"F13", std::nullopt},
      {" M", std::nullopt},
      {"M ", std::nullopt},
      {"Enter", std::nullopt},
      {"SPACE", std::nullopt},
      {"\xC3\xA4", std::nullopt},  // ä
      {"\xC3\x9F", std::nullopt},  // ß upper-cases to SS
      {"", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key \"" + c.key + "\"");
    platform::headless::set_desktop({});
    windows({testing::window(1, "SCUM")});
    const Answer answer = press(c.key);
    const auto d = platform::headless::desktop();
    if (!c.code) {
      EXPECT_EQ(answer, (Answer{false, "unsupported key: " + c.key}));
      EXPECT_EQ(d.title_searches + d.enumerations, 0u);
      EXPECT_TRUE(d.inputs.empty());
      continue;
    }
    EXPECT_EQ(answer, (Answer{true, "true"}));
    ASSERT_EQ(d.inputs.size(), 1u);
    ASSERT_EQ(d.inputs[0].size(), 2u);
    EXPECT_EQ(d.inputs[0][0].key, *c.code);
    EXPECT_EQ(d.inputs[0][0].action, platform::KeyAction::Down);
    EXPECT_EQ(d.inputs[0][1].key, *c.code);
    EXPECT_EQ(d.inputs[0][1].action, platform::KeyAction::Up);
  }
}

TEST_F(SendKey, ExactTitleFirstWithoutEnumerating) {
  windows({testing::window(1, "SCUM - Wiki"), testing::window(2, "SCUM")});
  EXPECT_EQ(press("m"), (Answer{true, "true"}));
  const auto d = platform::headless::desktop();
  EXPECT_EQ(d.enumerations, 0u);
  EXPECT_EQ(d.foreground_requests, std::vector<platform::WindowHandle>{2});
  EXPECT_EQ(d.journal,
            (std::vector<std::string>{"find window titled SCUM", "foreground 2", "send input 2"}));
}

TEST_F(SendKey, EnumerationFindsTheNameAnywhereInAnyCase) {
  const std::string long_prefix(251, 'x');
  struct Case {
    std::string name;
    std::vector<ScriptedWindow> windows;
    std::optional<platform::WindowHandle> chosen;
  };
  const std::vector<Case> cases{
      {"lower-case part of a title",
       {testing::window(1, "Editor"), testing::window(2, "scum - server browser"),
        testing::window(3, "SCUM 2")},
       2},
      {"unreadable and empty titles are passed over",
       {testing::window(1, std::nullopt), testing::window(2, ""), testing::window(3, "my Scum")},
       3},
      {"sharp s upper-cases to SS",
       {testing::window(4,
                        "\xC3\x9F"
                        "cum")},
       4},
      {"the name ends at unit 255", {testing::window(5, long_prefix + "SCUM")}, 5},
      {"the name after unit 255 is not seen",
       {testing::window(6, long_prefix + "xSCUM")},
       std::nullopt},
      {"a pair cut by the buffer leaves the rest unseen",
       {testing::window(7, std::string(254, 'x') + "\xF0\x9F\x98\x80"
                                                   "SCUM")},
       std::nullopt},
      {"no game at all", {testing::window(1, "Editor")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::set_desktop({});
    windows(c.windows);
    const Answer answer = press("F8");
    const auto d = platform::headless::desktop();
    EXPECT_EQ(d.enumerations, 1u);
    if (!c.chosen) {
      EXPECT_EQ(answer, (Answer{true, "false"}));
      EXPECT_TRUE(d.inputs.empty());
      EXPECT_TRUE(d.foreground_requests.empty());
      continue;
    }
    EXPECT_EQ(answer, (Answer{true, "true"}));
    EXPECT_EQ(d.foreground_requests, std::vector<platform::WindowHandle>{*c.chosen});
  }
}

TEST_F(SendKey, BlockedInput) {
  windows({testing::window(1, "SCUM")});
  platform::headless::edit_desktop([](DesktopScript& d) { d.input_capacity = 0; });
  EXPECT_EQ(press("m"), (Answer{false, "SendInput returned 0 \xE2\x80\x94 input may be blocked"}));
  // One event taken of two still counts as sent.
  platform::headless::edit_desktop([](DesktopScript& d) { d.input_capacity = 1; });
  EXPECT_EQ(press("m"), (Answer{true, "true"}));
}

TEST_F(SendKey, MissingKeyIsAnArgumentError) {
  const Answer answer = app_->call("send_key_to_scum", nlohmann::json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload.rfind("invalid args `key` for command `send_key_to_scum`", 0), 0u)
      << answer.payload;
  EXPECT_TRUE(platform::headless::desktop().journal.empty());
}

}  // namespace
}  // namespace varnek::app
