// The last known position and the position events.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "position/last_position.h"
#include "position/position_events.h"
#include "shell/headless/headless_app.h"

namespace varnek::position {
namespace {

using std::chrono::steady_clock;

TEST(Positions, SlotKeepsTheNewestRecord) {
  record_last_position(1, 2, 3);
  const steady_clock::time_point first = (*lock_last_position())->at;
  record_last_position(4, 5, 0);
  std::optional<LastPosition> now = *lock_last_position();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->x, 4.0);
  EXPECT_EQ(now->z, 0.0);
  EXPECT_GE(now->at, first);
}

TEST(Positions, PayloadsInKeyOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(to_json(AutoPinPosition{100, -2.5, 0, "screenshot"}),
            R"({"x":100.0,"y":-2.5,"z":0.0,"source":"screenshot"})");
  EXPECT_EQ(to_json(AutoPinPosition{nan, 1, std::numeric_limits<double>::infinity(), "log"}),
            R"({"x":null,"y":1.0,"z":null,"source":"log"})");
  EXPECT_EQ(to_json(AutoPinRecenter{1, 2, "screenshot", 1709251199000}),
            R"({"x":1.0,"y":2.0,"source":"screenshot","nonce":1709251199000})");
  EXPECT_EQ(to_json(ScreenshotResult{true, std::nullopt, std::nullopt, 7}),
            R"({"success":true,"reason":null,"user_message":null,"nonce":7})");
  EXPECT_EQ(
      to_json(ScreenshotResult{false, "no_map_detected", "Open the map", 7}),
      R"({"success":false,"reason":"no_map_detected","user_message":"Open the map","nonce":7})");

  auto app = std::make_shared<shell::HeadlessApp>(shell::AppConfig{}, nullptr, nullptr);
  EXPECT_TRUE(emit_auto_pin_recenter(app, AutoPinRecenter{1, 2, "screenshot", 9}).ok());
  EXPECT_TRUE(
      emit_screenshot_result(app, ScreenshotResult{true, std::nullopt, std::nullopt, 9}).ok());
  std::vector<shell::EmittedEvent> events = app->emitted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "auto-pin-recenter");
  EXPECT_EQ(events[1].event, "screenshot-result");
  EXPECT_FALSE(events[1].target.has_value());  // to all windows
}

}  // namespace
}  // namespace varnek::position
