// The locate job on the headless desktop and shell: its window search, the key messages around
// the capture, the clipboard and "locate-result".
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "auto_map/locate_job.h"
#include "capture_images.h"
#include "platform/headless/clipboard_script.h"
#include "platform/headless/desktop_script.h"
#include "shell/headless/headless_app.h"

namespace varnek::auto_map {
namespace {

using platform::headless::DesktopScript;
using platform::headless::ScriptedWindow;
using testing::filled;
using testing::map_with_marker;

constexpr std::uint64_t kPressTime = 1700000000123;
constexpr const char* kCentreFound =
    R"j({"success":true,"x":-142800.0,"y":-142800.0,"coords_text":"X=-1428.00 Y=-1428.00",)j"
    R"j("message":"X=-1428.00 Y=-1428.00  (copied)","nonce":1700000000123})j";

class LocateJob : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::set_desktop({});
    platform::headless::set_clipboard({});
    app_ = std::make_shared<shell::HeadlessApp>(shell::AppConfig{}, nullptr, nullptr);
  }

  static void windows(std::vector<ScriptedWindow> list) {
    platform::headless::edit_desktop([&](DesktopScript& d) { d.windows = std::move(list); });
  }

  // The job with its waits written into the desktop's journal instead of slept.
  void run() {
    locate_job(app_, kPressTime, [](std::chrono::milliseconds pause) {
      platform::headless::journal("sleep " + std::to_string(pause.count()));
    });
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : app_->emitted()) names.push_back(e.event);
    return names;
  }

  std::string locate_result() const {
    const auto emitted = app_->emitted();
    EXPECT_FALSE(emitted.empty());
    if (emitted.empty()) return "";
    EXPECT_EQ(emitted.back().event, "locate-result");
    return emitted.back().payload;
  }

  static std::string failure(const std::string& message) {
    return R"({"success":false,"x":null,"y":null,"coords_text":null,"message":")" + message +
           R"(","nonce":)" + std::to_string(kPressTime) + "}";
  }

  std::shared_ptr<shell::HeadlessApp> app_;
};

TEST_F(LocateJob, CoordinatesText) {
  EXPECT_EQ(coords_text(-142800, 619200), "X=-1428.00 Y=6192.00");
  EXPECT_EQ(coords_text(-142800, -142800), "X=-1428.00 Y=-1428.00");
  EXPECT_EQ(coords_text(0, 123456789), "X=0.00 Y=1234567.89");
  EXPECT_EQ(coords_text(123456.7, -5), "X=1234.57 Y=-0.05");
}

TEST_F(LocateJob, SuccessOpensTheMapCapturesClosesAndCopies) {
  windows({testing::window(1, "SCUM", "SCUM", map_with_marker(960, 540))});
  run();
  const auto d = platform::headless::desktop();
  EXPECT_EQ(d.journal, (std::vector<std::string>{
                           "enumerate windows", "post down 77 to 1", "sleep 30", "post up 77 to 1",
                           "sleep 350", "list visible windows", "capture window 1", "sleep 200",
                           "post down 77 to 1", "sleep 30", "post up 77 to 1"}));
  ASSERT_EQ(d.posted.size(), 4u);
  EXPECT_EQ(d.posted[0].key_data, 0x00320001u);
  EXPECT_EQ(d.posted[1].key_data, 0xC0320001u);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"auto-pin-position", "auto-pin-recenter",
                                                     "screenshot-result", "locate-result"}));
  EXPECT_EQ(locate_result(), kCentreFound);
  // The capture's own events carry its start time, not the press time.
  EXPECT_EQ(app_->emitted()[2].payload.find(std::to_string(kPressTime)), std::string::npos);
  EXPECT_EQ(platform::headless::clipboard().text, "X=-1428.00 Y=-1428.00");
}

TEST_F(LocateJob, NoGameWindow) {
  windows({testing::window(1, "Editor", "SCUM"), testing::window(2, "SCUMGame")});
  run();
  const auto d = platform::headless::desktop();
  EXPECT_TRUE(d.posted.empty());
  EXPECT_EQ(d.visible_listings, 0u);
  EXPECT_TRUE(d.captured_windows.empty());
  EXPECT_EQ(event_names(), std::vector<std::string>{"locate-result"});
  EXPECT_EQ(locate_result(),
            failure("SCUM game not found. Make sure it is running and not minimised."));
}

TEST_F(LocateJob, WindowSearchByTitleOnly) {
  auto hidden = testing::window(5, "SCUM");
  hidden.visible = false;
  struct Case {
    std::string name;
    std::vector<ScriptedWindow> windows;
    platform::WindowHandle chosen;
  };
  const std::vector<Case> cases{
      {"any case of the prefix",
       {testing::window(1, "Launcher"), testing::window(2, "Scum Server")},
       2},
      {"the bare name in any case", {testing::window(3, "sCuM")}, 3},
      {"hidden windows count", {hidden}, 5},
      {"the product word is not skipped", {testing::window(4, "SCUM varnek")}, 4},
      {"unreadable and empty titles are passed over",
       {testing::window(6, std::nullopt), testing::window(7, ""), testing::window(8, "scum ")},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::set_desktop({});
    windows(c.windows);
    run();
    const auto d = platform::headless::desktop();
    ASSERT_FALSE(d.posted.empty());
    EXPECT_EQ(d.posted[0].window, c.chosen);
  }
}

TEST_F(LocateJob, ClosedMapStillClosesAndReportsNoCoords) {
  windows({testing::window(1, "SCUM", "SCUM", filled(1920, 1080))});
  run();
  const auto d = platform::headless::desktop();
  EXPECT_EQ(d.posted.size(), 4u);
  EXPECT_EQ(d.journal[7], "sleep 200");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"screenshot-result", "locate-result"}));
  EXPECT_NE(app_->emitted()[0].payload.find("no_map_detected"), std::string::npos);
  EXPECT_EQ(locate_result(),
            failure("Couldn't read coords. M-map may be obstructed or not yet open."));
  EXPECT_EQ(platform::headless::clipboard().attempts, 0u);
}

TEST_F(LocateJob, CaptureRulesChooseNoWindow) {
  // The job takes "Scum Server" by its title; the capture wants "SCUM " or a SCUM application.
  windows({testing::window(1, "Scum Server", "server")});
  run();
  EXPECT_EQ(platform::headless::desktop().posted.size(), 4u);
  EXPECT_EQ(event_names(), std::vector<std::string>{"locate-result"});
  EXPECT_EQ(locate_result(), failure("Capture failed: SCUM window not found. Make sure the game "
                                     "client is running and not minimised."));
}

TEST_F(LocateJob, RefusedKeyCapturesAtOnceWithoutClosingKey) {
  auto gone = testing::window(1, "SCUM", "SCUM", map_with_marker(960, 540));
  gone.accepts_messages = false;
  windows({gone});
  run();
  EXPECT_EQ(
      platform::headless::desktop().journal,
      (std::vector<std::string>{"enumerate windows", "post down 77 to 1", "sleep 30",
                                "post up 77 to 1", "list visible windows", "capture window 1"}));
  EXPECT_EQ(event_names().back(), "locate-result");
}

TEST_F(LocateJob, ClipboardHeldByAnotherProgram) {
  platform::headless::set_clipboard({"before", true, 0});
  windows({testing::window(1, "SCUM", "SCUM", map_with_marker(960, 540))});
  run();
  EXPECT_EQ(platform::headless::clipboard().text, "before");
  EXPECT_EQ(platform::headless::clipboard().attempts, 1u);
  EXPECT_EQ(locate_result(), kCentreFound);
}

}  // namespace
}  // namespace varnek::auto_map
