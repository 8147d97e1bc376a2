// Game-window capture, the map-marker search and the screenshot locate, on the headless desktop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/game_capture.h"
#include "capture/marker.h"
#include "capture/screenshot_locate.h"
#include "capture_images.h"
#include "platform/headless/desktop_script.h"
#include "position/last_position.h"
#include "shell/headless/headless_app.h"

namespace varnek::capture {
namespace {

using platform::RgbaImage;
using platform::headless::DesktopScript;
using platform::headless::ScriptedMonitor;
using testing::filled;
using testing::kMarkerRed;
using testing::paint;

// ---- Geometry ------------------------------------------------------------------------------

TEST(MarkerGeometry, FullHdSquareAndSearchWindow) {
  const auto square = expected_map_square(1920, 1080);
  ASSERT_TRUE(square);
  EXPECT_DOUBLE_EQ(square->side, 1018);
  EXPECT_DOUBLE_EQ(square->left, 451);
  EXPECT_DOUBLE_EQ(square->top, 31);
  const SearchWindow window = search_window(1920, 1080, square);
  EXPECT_EQ(window.x0, 400u);
  EXPECT_EQ(window.x1, 1519u);  // columns 400 to 1518
  EXPECT_EQ(window.y0, 0u);
  EXPECT_EQ(window.y1, 1080u);
}

TEST(MarkerGeometry, NoSquareWithoutRoomForTheMap) {
  EXPECT_FALSE(expected_map_square(0, 1080));
  EXPECT_FALSE(expected_map_square(100, 62));
  EXPECT_TRUE(expected_map_square(100, 63));
  // Without a square the whole capture is searched, unless it has no pixels.
  const SearchWindow whole = search_window(100, 62, std::nullopt);
  EXPECT_EQ(whole.x1, 100u);
  EXPECT_EQ(whole.y1, 62u);
  EXPECT_TRUE(search_window(0, 1080, std::nullopt).empty());
  EXPECT_TRUE(search_window(1920, 0, std::nullopt).empty());
}

TEST(MarkerColour, Thresholds) {
  struct Case {
    std::uint8_t r, g, b;
    bool red;
  };
  for (const Case& c : std::vector<Case>{{221, 59, 59, true},
                                         {255, 0, 0, true},
                                         {220, 0, 0, false},
                                         {255, 60, 0, false},
                                         {255, 0, 60, false},
                                         {200, 10, 10, false}}) {
    EXPECT_EQ(is_marker_red(c.r, c.g, c.b), c.red)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// The test runs on all channels of a pixel at once; it must agree with the rule read plainly on
// every colour.
TEST(MarkerColour, EveryColourAsTheRuleReads) {
  int red = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const bool plainly = r > 220 && g < 60 && b < 60 && r - g > 150;
        if (is_marker_red(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(b)) != plainly) {
          FAIL() << r << "," << g << "," << b;
        }
        red += plainly;
      }
    }
  }
  EXPECT_EQ(red, 35 * 60 * 60);
}

// ---- The search on whole captures ------------------------------------------------------------

struct SearchCase {
  std::string name;
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::function<void(RgbaImage&)> draw;
  LocateOutcome outcome;
  std::optional<std::uint32_t> size;  // of the marker blob, when one is reported
  double centre_x = 0, centre_y = 0;
  double world_x = 0, world_y = 0;
};

std::vector<SearchCase> search_cases() {
  using O = LocateOutcome;
  const auto square7 = [](int x, int y, testing::Rgba colour = kMarkerRed) {
    return [=](RgbaImage& image) { paint(image, x - 3, y - 3, 7, 7, colour); };
  };
  return {
      {"worked example", 1920, 1080, square7(960, 540), O::Located, 49, 960, 540, -142800, -142800},
      {"top-left corner", 1920, 1080, square7(451, 31), O::Located, 49, 451, 31, 619200, 619200},
      {"bottom-right corner", 1920, 1080, square7(1469, 1049), O::Located, 49, 1469, 1049, -904800,
       -904800},
      {"alpha is not looked at", 1920, 1080, square7(960, 540, {230, 20, 20, 0}), O::Located, 49,
       960, 540, -142800, -142800},
      {"29 pixels are too few", 1920, 1080, [](RgbaImage& i) { paint(i, 960, 526, 1, 29); },
       O::NoMapDetected},
      {"30 pixels are enough", 1920, 1080, [](RgbaImage& i) { paint(i, 960, 525, 1, 30); },
       O::Located, 30, 960, 539.5},
      {"the higher of two equal blobs wins", 1920, 1080,
       [](RgbaImage& i) {
         paint(i, 1000, 600, 5, 8);
         paint(i, 800, 500, 5, 8);
       },
       O::Located, 40, 802, 503.5},
      {"in one row the left of two equal blobs wins", 1920, 1080,
       [](RgbaImage& i) {
         paint(i, 1000, 500, 5, 8);
         paint(i, 800, 500, 5, 8);
       },
       O::Located, 40, 802, 503.5},
      {"a strictly larger later blob wins", 1920, 1080,
       [](RgbaImage& i) {
         paint(i, 800, 500, 5, 8);
         paint(i, 1000, 600, 5, 9);
       },
       O::Located, 45, 1002, 604},
      {"blobs touching at a corner stay apart", 1920, 1080,
       [](RgbaImage& i) {
         paint(i, 900, 500, 5, 6);
         paint(i, 905, 506, 5, 6);
       },
       O::Located, 30, 902, 502.5},
      {"red outside the search window is ignored", 1920, 1080,
       [](RgbaImage& i) {
         paint(i, 0, 0, 300, 300);
         paint(i, 958, 536, 5, 8);
       },
       O::Located, 40, 960, 539.5},
      {"only the inner part of a straddling blob counts", 1920, 1080,
       [](RgbaImage& i) { paint(i, 390, 500, 20, 3); }, O::Located, 30, 404.5, 501},
      {"just outside the accepted area", 1920, 1080,
       [](RgbaImage& i) { paint(i, 400, 500, 1, 40); }, O::CalibrationOff, 40, 400, 519.5},
      {"no red at all", 1920, 1080, [](RgbaImage&) {}, O::NoMapDetected},
      {"a capture 62 pixels high is searched whole", 200, 62,
       [](RgbaImage& i) { paint(i, 10, 0, 8, 5); }, O::CalibrationOff, 40, 13.5, 2},
      {"width 0", 0, 1080, [](RgbaImage&) {}, O::NoMapDetected},
      {"height 0", 1920, 0, [](RgbaImage&) {}, O::NoMapDetected},
  };
}

TEST(MarkerSearch, Table) {
  for (const SearchCase& c : search_cases()) {
    SCOPED_TRACE(c.name);
    RgbaImage image = filled(c.width, c.height);
    c.draw(image);
    const MarkerLocate locate = locate_marker(image);
    EXPECT_EQ(locate.outcome, c.outcome);
    ASSERT_EQ(locate.marker.has_value(), c.size.has_value());
    if (!c.size) continue;
    EXPECT_EQ(locate.marker->size, *c.size);
    EXPECT_DOUBLE_EQ(locate.marker->centre_x, c.centre_x);
    EXPECT_DOUBLE_EQ(locate.marker->centre_y, c.centre_y);
    if (c.outcome != LocateOutcome::Located) continue;
    if (c.world_x != 0 || c.world_y != 0) {
      EXPECT_DOUBLE_EQ(locate.world_x, c.world_x);
      EXPECT_DOUBLE_EQ(locate.world_y, c.world_y);
    }
  }
}

TEST(MarkerSearch, ShortBufferIsNotRead) {
  RgbaImage image = testing::map_with_marker(960, 540);
  image.rgba.resize(image.rgba.size() / 2);
  EXPECT_EQ(locate_marker(image).outcome, LocateOutcome::NoMapDetected);
}

TEST(MarkerPlacement, AcceptedRangeIsInclusive) {
  // Side 1000 keeps the relative positions exact.
  const MapSquare square{100, 31, 1000};
  struct Case {
    double cx, cy;
    bool located;
    double world_x = 0, world_y = 0;
  };
  for (const Case& c : std::vector<Case>{{50, 531, true, 695400, -142800},
                                         {1150, 531, true, -981000, -142800},
                                         {600, -19, true, -142800, 695400},
                                         {600, 1081, true, -142800, -981000},
                                         {49.9, 531, false},
                                         {1150.1, 531, false},
                                         {600, -19.1, false},
                                         {600, 1081.1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.cx << "," << c.cy);
    const MarkerLocate locate = place_marker({40, c.cx, c.cy}, square);
    ASSERT_TRUE(locate.marker);
    if (!c.located) {
      EXPECT_EQ(locate.outcome, LocateOutcome::CalibrationOff);
      continue;
    }
    EXPECT_EQ(locate.outcome, LocateOutcome::Located);
    EXPECT_DOUBLE_EQ(locate.world_x, c.world_x);
    EXPECT_DOUBLE_EQ(locate.world_y, c.world_y);
  }
  EXPECT_EQ(place_marker({40, 10, 10}, std::nullopt).outcome, LocateOutcome::CalibrationOff);
}

// ---- Choosing and capturing the game window --------------------------------------------------

class GameWindowCapture : public ::testing::Test {
 protected:
  void SetUp() override { platform::headless::set_desktop({}); }

  static void windows(std::vector<platform::headless::ScriptedWindow> list) {
    platform::headless::edit_desktop([&](DesktopScript& d) { d.windows = std::move(list); });
  }
  static void monitors(std::vector<ScriptedMonitor> list) {
    platform::headless::edit_desktop([&](DesktopScript& d) { d.monitors = std::move(list); });
  }
  static ScriptedMonitor monitor(platform::MonitorHandle handle, std::optional<std::string> name,
                                 bool primary) {
    return {handle, std::move(name), primary, filled(32, 16), "the monitor went away"};
  }
};

TEST_F(GameWindowCapture, WindowChoice) {
  using testing::window;
  struct Case {
    std::string name;
    std::vector<platform::headless::ScriptedWindow> windows;
    std::optional<platform::WindowHandle> chosen;
  };
  const std::vector<Case> cases{
      {"lower-case title", {window(1, "notes"), window(2, "scum")}, 2},
      {"mixed-case title", {window(2, "Scum")}, 2},
      {"version after the name", {window(2, "SCUM 1.0")}, 2},
      {"trailing blank", {window(2, "SCUM ")}, 2},
      {"the prefix is case-sensitive", {window(2, "Scum Launcher", "launcher")}, std::nullopt},
      {"application name decides", {window(2, "Scum Launcher", "SCUMGame")}, 2},
      {"application name in any case", {window(2, "game", "scum")}, 2},
      {"title containing the name is not enough", {window(2, "My SCUM notes")}, std::nullopt},
      {"first match in list order", {window(1, "SCUM - Wiki", "Browser"), window(2, "SCUM")}, 1},
      {"the overlay's own title is skipped", {window(1, "Varnek SCUM"), window(2, "SCUM")}, 2},
      {"the overlay's application is skipped",
       {window(1, "SCUM", "varnek-overlay"), window(2, "SCUM", "SCUM")},
       2},
      {"unreadable title, game application", {window(3, std::nullopt, "SCUM")}, 3},
      {"unreadable names", {window(3, std::nullopt, std::nullopt)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::set_desktop({});
    windows(c.windows);
    auto capture = capture_scum_window(false);
    const auto captured = platform::headless::desktop().captured_windows;
    if (!c.chosen) {
      ASSERT_FALSE(capture);
      EXPECT_TRUE(captured.empty());
      continue;
    }
    ASSERT_TRUE(capture) << capture.error();
    EXPECT_EQ(captured, std::vector<platform::WindowHandle>{*c.chosen});
    EXPECT_FALSE(capture->fallback_reason);
  }
}

TEST_F(GameWindowCapture, ReturnsTheImageAndTitle) {
  windows({testing::window(1, "SCUM 1.0", "SCUM", filled(3, 2, kMarkerRed))});
  auto capture = capture_scum_window(true);
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(capture->source_window, "SCUM 1.0");
  EXPECT_EQ(capture->image.width, 3u);
  EXPECT_EQ(capture->image.height, 2u);
  EXPECT_EQ(capture->image.rgba, filled(3, 2, kMarkerRed).rgba);
  EXPECT_FALSE(capture->fallback_reason);
  EXPECT_EQ(platform::headless::desktop().monitor_listings, 0u);
}

TEST_F(GameWindowCapture, UnreadableTitleGivesEmptySource) {
  windows({testing::window(3, std::nullopt, "SCUM")});
  auto capture = capture_scum_window(false);
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(capture->source_window, "");
}

TEST_F(GameWindowCapture, InvisibleWindowsAreNotListed) {
  auto hidden = testing::window(1, "SCUM");
  hidden.visible = false;
  windows({hidden});
  EXPECT_FALSE(capture_scum_window(false));
}

TEST_F(GameWindowCapture, NoGameWindowWithoutFallback) {
  windows({testing::window(1, "Editor")});
  monitors({monitor(1, "DP-1", true)});
  auto capture = capture_scum_window(false);
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error(),
            "SCUM window not found. Make sure the game client is running and not minimised.");
  EXPECT_EQ(platform::headless::desktop().monitor_listings, 0u);
}

TEST_F(GameWindowCapture, FallbackCapturesThePrimaryMonitor) {
  monitors({monitor(1, "HDMI-1", false), monitor(2, "DP-1", true)});
  auto capture = capture_scum_window(true);
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(capture->source_window, "DP-1 (primary monitor)");
  EXPECT_EQ(capture->fallback_reason, "SCUM window not found; captured primary monitor instead");
  EXPECT_EQ(capture->image.width, 32u);
  EXPECT_EQ(platform::headless::desktop().captured_monitors,
            std::vector<platform::MonitorHandle>{2});
}

TEST_F(GameWindowCapture, FallbackMonitorWithoutName) {
  monitors({monitor(7, std::nullopt, true)});
  auto capture = capture_scum_window(true);
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(capture->source_window, "unknown (primary monitor)");
  EXPECT_EQ(capture->fallback_reason, monitor_fallback_note());
}

TEST_F(GameWindowCapture, FallbackWithoutAPrimaryMarkTakesTheFirst) {
  monitors({monitor(4, "A", false), monitor(5, "B", false)});
  auto capture = capture_scum_window(true);
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(capture->source_window, "A (primary monitor)");
}

TEST_F(GameWindowCapture, Failures) {
  struct Case {
    std::string name;
    std::function<void(DesktopScript&)> script;
    std::string error;
  };
  const auto failing_game = [](DesktopScript& d) {
    auto game = testing::window(1, "SCUM", "SCUM");
    game.image.reset();
    game.capture_error = "BadMatch";
    d.windows = {game};
  };
  const std::vector<Case> cases{
      {"window list", [](DesktopScript& d) { d.window_list_error = "no display"; },
       "failed to list the windows: no display"},
      {"game window capture, fallback on or not", failing_game,
       "failed to capture the SCUM window: BadMatch"},
      {"monitor list", [](DesktopScript& d) { d.monitor_list_error = "no XRandR"; },
       "failed to list the monitors: no XRandR"},
      {"no monitors", [](DesktopScript&) {}, "no monitors detected"},
      {"monitor capture",
       [](DesktopScript& d) {
         d.monitors = {monitor(1, "DP-1", true)};
         d.monitors[0].image.reset();
       },
       "failed to capture the primary monitor: the monitor went away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::set_desktop({});
    platform::headless::edit_desktop(c.script);
    auto capture = capture_scum_window(true);
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error(), c.error);
  }
  // A failed game-window capture never falls back to the monitor.
  platform::headless::set_desktop({});
  platform::headless::edit_desktop(failing_game);
  monitors({monitor(1, "DP-1", true)});
  EXPECT_FALSE(capture_scum_window(true));
  EXPECT_EQ(platform::headless::desktop().monitor_listings, 0u);
}

// ---- The screenshot locate -----------------------------------------------------------------

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

class ScreenshotLocate : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::set_desktop({});
    app_ = std::make_shared<shell::HeadlessApp>(shell::AppConfig{}, nullptr, nullptr);
    // A log position with a height, which a screenshot position must replace with z = 0.
    position::record_last_position(1, 2, 3);
  }

  void game(RgbaImage image) {
    platform::headless::edit_desktop([&](DesktopScript& d) {
      d.windows = {testing::window(1, "SCUM", "SCUM", std::move(image))};
    });
  }

  std::vector<std::pair<std::string, std::string>> events() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : app_->emitted()) out.emplace_back(e.event, e.payload);
    return out;
  }

  static std::optional<position::LastPosition> last_position() {
    return *position::lock_last_position();
  }

  std::shared_ptr<shell::HeadlessApp> app_;
};

TEST_F(ScreenshotLocate, FoundMarkerIsRecordedAndAnnounced) {
  game(testing::map_with_marker(960, 540));
  const std::uint64_t before = now_ms();
  auto result = capture_and_locate(app_, false);
  const std::uint64_t after = now_ms();
  ASSERT_TRUE(result) << result.error();
  const std::uint64_t nonce = result->captured_at_ms;
  EXPECT_GE(nonce, before);
  EXPECT_LE(nonce, after);
  const std::string n = std::to_string(nonce);
  EXPECT_EQ(screenshot_capture_result_json(*result),
            R"({"path":"","width":1920,"height":1080,"captured_at_ms":)" + n +
                R"(,"source_window":"SCUM","fallback_reason":null,"detected_x":-142800.0,)"
                R"("detected_y":-142800.0,"marker_pixel_x":960,"marker_pixel_y":540,)"
                R"("marker_blob_size":49})");
  using Events = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(events(),
            (Events{{"auto-pin-position",
                     R"({"x":-142800.0,"y":-142800.0,"z":0.0,"source":"screenshot"})"},
                    {"auto-pin-recenter",
                     R"({"x":-142800.0,"y":-142800.0,"source":"screenshot","nonce":)" + n + "}"},
                    {"screenshot-result",
                     R"({"success":true,"reason":null,"user_message":null,"nonce":)" + n + "}"}}));
  const auto stored = last_position();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->x, -142800);
  EXPECT_EQ(stored->y, -142800);
  EXPECT_EQ(stored->z, 0);
}

TEST_F(ScreenshotLocate, ClosedMapIsReportedWithoutTouchingThePosition) {
  game(filled(1920, 1080));
  auto result = capture_and_locate(app_, false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->path, "");
  EXPECT_FALSE(result->detected_x);
  EXPECT_FALSE(result->detected_y);
  EXPECT_FALSE(result->marker_pixel_x);
  EXPECT_FALSE(result->marker_pixel_y);
  EXPECT_FALSE(result->marker_blob_size);
  const std::string n = std::to_string(result->captured_at_ms);
  EXPECT_EQ(events(), (std::vector<std::pair<std::string, std::string>>{
                          {"screenshot-result",
                           R"({"success":false,"reason":"no_map_detected","user_message":"In-game )"
                           R"(map closed. Open the in-game map (M) to get current location.",)"
                           R"("nonce":)" +
                               n + "}"}}));
  EXPECT_EQ(last_position()->z, 3);
}

TEST_F(ScreenshotLocate, MarkerOutsideTheMapKeepsItsPixelPosition) {
  RgbaImage image = filled(1920, 1080);
  paint(image, 400, 500, 1, 40);
  game(std::move(image));
  auto result = capture_and_locate(app_, false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->detected_x);
  EXPECT_EQ(result->marker_pixel_x, 400u);
  EXPECT_EQ(result->marker_pixel_y, 520u);  // 519.5 rounds away from zero
  EXPECT_EQ(result->marker_blob_size, 40u);
  const auto emitted = events();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].first, "screenshot-result");
  EXPECT_EQ(emitted[0].second,
            R"({"success":false,"reason":"calibration_off","user_message":"Pin found but outside )"
            R"(the expected map area. The screen-capture calibration may need adjusting for your )"
            R"(resolution.","nonce":)" +
                std::to_string(result->captured_at_ms) + "}");
  EXPECT_EQ(last_position()->z, 3);
}

TEST_F(ScreenshotLocate, FailedCaptureEmitsNothing) {
  auto result = capture_and_locate(app_, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "SCUM window not found. Make sure the game client is running and not minimised.");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(last_position()->z, 3);
}

TEST_F(ScreenshotLocate, MonitorFallbackUsesTheSameGeometry) {
  platform::headless::edit_desktop([](DesktopScript& d) {
    d.monitors = {{9, "DP-1", true, testing::map_with_marker(451, 31), ""}};
  });
  auto result = capture_and_locate(app_, true);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->source_window, "DP-1 (primary monitor)");
  EXPECT_EQ(result->fallback_reason, "SCUM window not found; captured primary monitor instead");
  EXPECT_EQ(result->detected_x, 619200);
  EXPECT_EQ(result->detected_y, 619200);
}

}  // namespace
}  // namespace varnek::capture
