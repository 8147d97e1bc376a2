// trigger_screenshot_capture through the headless call path: its argument, the monitor fallback,
// and the reply against the events of the same locate.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/invoke_handler.h"
#include "capture_images.h"
#include "dispatch_call.h"
#include "platform/headless/desktop_script.h"
#include "shell/headless/headless_app.h"

namespace varnek::app {
namespace {

using platform::headless::DesktopScript;
using shell::Answer;

class ScreenshotCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::set_desktop({});
    app_ = testing::app_granting({"trigger_screenshot_capture"});
    app_->run_until_idle();
    app_->clear_emitted();
  }

  Answer capture(nlohmann::json args) {
    return app_->call("trigger_screenshot_capture", std::move(args));
  }

  static void primary_monitor(platform::RgbaImage image) {
    platform::headless::edit_desktop([&](DesktopScript& d) {
      d.monitors = {{3, "eDP-1", true, std::move(image), ""}};
    });
  }

  std::shared_ptr<shell::HeadlessApp> app_;
};

TEST_F(ScreenshotCommand, NoGameWindowWithoutFallback) {
  primary_monitor(testing::map_with_marker(960, 540));
  for (const nlohmann::json& args :
       {nlohmann::json::object(), nlohmann::json{{"allowScreenFallback", nullptr}},
        nlohmann::json{{"allowScreenFallback", false}}}) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(capture(args),
              (Answer{false,
                      "SCUM window not found. Make sure the game client is running and "
                      "not minimised."}));
  }
  EXPECT_TRUE(app_->emitted().empty());
  EXPECT_EQ(platform::headless::desktop().monitor_listings, 0u);
}

TEST_F(ScreenshotCommand, FallbackLocatesOnThePrimaryMonitor) {
  primary_monitor(testing::map_with_marker(960, 540));
  const Answer answer = capture({{"allowScreenFallback", true}});
  ASSERT_TRUE(answer.ok) << answer.payload;
  const auto reply = nlohmann::json::parse(answer.payload);
  EXPECT_EQ(reply["path"], "");
  EXPECT_EQ(reply["source_window"], "eDP-1 (primary monitor)");
  EXPECT_EQ(reply["fallback_reason"], "SCUM window not found; captured primary monitor instead");
  EXPECT_EQ(reply["detected_x"], -142800.0);
  EXPECT_EQ(reply["detected_y"], -142800.0);
  ASSERT_TRUE(reply["captured_at_ms"].is_number_unsigned());
  const auto captured_at = reply["captured_at_ms"].get<std::uint64_t>();
  // Every event of this locate carries the reply's start time as its nonce.
  std::vector<std::string> with_nonce;
  for (const auto& event : app_->emitted()) {
    const auto payload = nlohmann::json::parse(event.payload);
    if (payload.contains("nonce")) {
      EXPECT_EQ(payload["nonce"].get<std::uint64_t>(), captured_at) << event.event;
      with_nonce.push_back(event.event);
    }
  }
  EXPECT_EQ(with_nonce, (std::vector<std::string>{"auto-pin-recenter", "screenshot-result"}));
}

TEST_F(ScreenshotCommand, GameWindowIsPreferredOverTheFallback) {
  primary_monitor(testing::map_with_marker(960, 540));
  platform::headless::edit_desktop([](DesktopScript& d) {
    d.windows = {testing::window(1, "SCUM", "SCUM", testing::filled(1280, 720))};
  });
  const Answer answer = capture({{"allowScreenFallback", true}});
  ASSERT_TRUE(answer.ok) << answer.payload;
  const auto reply = nlohmann::json::parse(answer.payload);
  EXPECT_EQ(reply["source_window"], "SCUM");
  EXPECT_TRUE(reply["fallback_reason"].is_null());
  EXPECT_EQ(reply["width"], 1280);
  EXPECT_TRUE(reply["detected_x"].is_null());
  EXPECT_TRUE(reply["marker_blob_size"].is_null());
  ASSERT_EQ(app_->emitted().size(), 1u);
  EXPECT_EQ(app_->emitted()[0].event, "screenshot-result");
  EXPECT_NE(app_->emitted()[0].payload.find("no_map_detected"), std::string::npos);
}

TEST_F(ScreenshotCommand, NonBooleanFlagIsRefusedBeforeCapturing) {
  const Answer answer = capture({{"allowScreenFallback", "yes"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload.rfind(
                "invalid args `allowScreenFallback` for command `trigger_screenshot_capture`", 0),
            0u)
      << answer.payload;
  EXPECT_EQ(platform::headless::desktop().visible_listings, 0u);
}

}  // namespace
}  // namespace varnek::app
