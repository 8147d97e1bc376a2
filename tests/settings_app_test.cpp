// The application's own settings file: "settings.json" in the roaming application-data folder
// named after the identifier, on the headless shell. Each test has a private XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings.h"
#include "settings/settings_file.h"
#include "shell/app_data.h"
#include "shell/headless/headless_app.h"
#include "test_support.h"

namespace varnek::app {
namespace {

namespace fs = std::filesystem;

class SettingsOfTheApp : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    shell::AppConfig config;
    config.identifier = "com.varnek.overlay";
    app_ = std::make_shared<shell::HeadlessApp>(config, nullptr, nullptr);
  }
  fs::path folder() const { return data_home_ / "com.varnek.overlay"; }

  testing_support::ScratchDir scratch_{"settings-app"};
  const fs::path data_home_ = scratch_.path();
  std::shared_ptr<shell::HeadlessApp> app_;
};

TEST_F(SettingsOfTheApp, FirstStartCreatesTheFolderButNotTheFile) {
  Result<fs::path> data = shell::app_data_dir(*app_);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, folder());
  EXPECT_FALSE(fs::exists(folder()));  // resolving alone creates nothing

  EXPECT_EQ(settings::load_settings(*app_), settings::default_settings());
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_FALSE(fs::exists(folder() / "settings.json"));
  EXPECT_EQ(settings::settings_path(*app_), folder() / "settings.json");
}

TEST_F(SettingsOfTheApp, SavedRecordIsLoadedBack) {
  settings::Settings settings = settings::default_settings();
  settings.opacity = 0.5;
  settings.rcon_password = "pw";
  settings.rcon_profiles.push_back(settings::RconProfile{"a", "A", "h", 1, "p", {}});
  settings::save_settings(*app_, settings);
  ASSERT_TRUE(fs::exists(folder() / "settings.json"));
  EXPECT_EQ(settings::load_settings(*app_), settings);
}

TEST_F(SettingsOfTheApp, DamagedFileLoadsAsDefaultsAndIsReplacedByTheNextSave) {
  fs::create_directories(folder());
  std::ofstream(folder() / "settings.json") << R"({"opacity":0.5,"rcon_port":"8881"})";
  const settings::Settings loaded = settings::load_settings(*app_);
  EXPECT_EQ(loaded, settings::default_settings());
  settings::save_settings(*app_, loaded);
  Result<settings::Settings> reread = settings::load_settings_file(folder() / "settings.json");
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, settings::default_settings());
}

TEST_F(SettingsOfTheApp, NoResolvableFolderMeansDefaultsAndNoWrite) {
  const char* home = getenv("HOME");
  const std::optional<std::string> saved_home =
      home ? std::optional<std::string>(home) : std::nullopt;
  setenv("XDG_DATA_HOME", "relative/folder", 1);
  unsetenv("HOME");
  EXPECT_FALSE(shell::app_data_dir(*app_));
  EXPECT_EQ(settings::settings_path(*app_), std::nullopt);
  settings::save_settings(*app_, settings::default_settings());
  EXPECT_EQ(settings::load_settings(*app_), settings::default_settings());
  EXPECT_FALSE(fs::exists("relative"));
  if (saved_home) setenv("HOME", saved_home->c_str(), 1);
}

}  // namespace
}  // namespace varnek::app
