// The application's own settings file: "settings.json" in the roaming application-data folder
// named after the identifier, on the headless shell, and the commands that save it. Each test has
// a private XDG_DATA_HOME.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/invoke_handler.h"
#include "core_test_support.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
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
    app_->manage(managed_);
  }
  fs::path folder() const { return data_home_ / "com.varnek.overlay"; }
  // As the toggles save: the record of the managed state, under its lock.
  void save(const settings::Settings& settings) {
    std::lock_guard lock(managed_->mutex);
    managed_->value = settings;
    settings::save_settings(*app_, *managed_);
  }

  testing_support::ScratchDir scratch_{"settings-app"};
  const fs::path data_home_ = scratch_.path();
  std::shared_ptr<settings::ManagedSettings> managed_ =
      std::make_shared<settings::ManagedSettings>();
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
  save(settings);
  ASSERT_TRUE(fs::exists(folder() / "settings.json"));
  EXPECT_EQ(settings::load_settings(*app_), settings);
}

TEST_F(SettingsOfTheApp, DamagedFileLoadsAsDefaultsAndIsReplacedByTheNextSave) {
  fs::create_directories(folder());
  std::ofstream(folder() / "settings.json") << R"({"opacity":0.5,"rcon_port":"8881"})";
  const settings::Settings loaded = settings::load_settings(*app_);
  EXPECT_EQ(loaded, settings::default_settings());
  save(loaded);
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
  save(settings::default_settings());
  EXPECT_EQ(settings::load_settings(*app_), settings::default_settings());
  EXPECT_FALSE(fs::exists("relative"));
  if (saved_home) setenv("HOME", saved_home->c_str(), 1);
}

// --- the commands that save -----------------------------------------------------------------

class SavingCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    managed_->value.rcon_profiles.push_back(settings::RconProfile{"old", "Old", "h", 1, "", {}});
    shell::AppBuilder builder;
    builder.manage(managed_);
    app_ = shell::build_headless(std::move(builder), testing_core::core_test_config());
  }
  shell::Answer call(const std::string& name, nlohmann::json args) {
    return testing_core::call_command(app_, name, std::move(args));
  }
  settings::Settings managed() const {
    std::lock_guard lock(managed_->mutex);
    return managed_->value;
  }
  settings::Settings stored() const {
    Result<settings::Settings> read = settings::load_settings_file(file());
    EXPECT_TRUE(read) << read.error();
    return read ? *read : settings::Settings{};
  }
  fs::path file() const { return home_.app_dir() / "settings.json"; }

  testing_core::TempDataHome home_;
  std::shared_ptr<settings::ManagedSettings> managed_ =
      std::make_shared<settings::ManagedSettings>();
  std::shared_ptr<shell::HeadlessApp> app_;
};

bool has_profile(const settings::Settings& s, const std::string& id) {
  return settings::find_profile(s.rcon_profiles, id) != nullptr;
}

// Each command whose job is to save, and whether a record holds its change.
struct SavingCall {
  std::string name;
  nlohmann::json args;
  std::function<bool(const settings::Settings&)> holds;
};

const SavingCall kSavingCalls[] = {
    {"update_settings",
     {{"patch", {{"opacity", 0.5}}}},
     [](const settings::Settings& s) { return s.opacity == 0.5; }},
    {"save_rcon_profile",
     nlohmann::json{
         {"profile",
          {{"id", "eu"}, {"name", "EU"}, {"host", "h"}, {"port", 1}, {"password", "p"}}}},
     [](const settings::Settings& s) { return has_profile(s, "eu"); }},
    {"delete_rcon_profile",
     {{"id", "old"}},
     [](const settings::Settings& s) { return !has_profile(s, "old"); }},
    {"set_overlay_session",
     {{"discordId", "42"}, {"mapId", "m"}},
     [](const settings::Settings& s) { return s.overlay_discord_id == "42"; }},
};

// A save that fails is answered with its error, not as saved; the change stays in effect and the
// next save that succeeds writes it.
TEST_F(SavingCommands, ASaveThatFailsIsAnsweredAndTheNextSaveWritesTheChange) {
  // A folder in the file's place, or a file in the folder's place.
  const std::pair<std::function<void()>, std::string> blockers[] = {
      {[&] {
         fs::remove(file());
         fs::create_directories(file() / "inside");
       },
       "cannot replace " + file().string() + ": Is a directory (os error 21)"},
      {[&] {
         fs::remove_all(home_.app_dir());
         testing_core::write_text(home_.app_dir(), "not a folder");
       },
       "Not a directory (os error 20)"},
  };
  for (const auto& [block, reason] : blockers) {
    for (const SavingCall& c : kSavingCalls) {
      SCOPED_TRACE(c.name + ", " + reason);
      fs::remove_all(home_.app_dir());
      ASSERT_TRUE(call("update_settings", {{"patch", {{"opacity", 1.0}}}}).ok);
      call("save_rcon_profile",
           {{"profile",
             {{"id", "old"}, {"name", "Old"}, {"host", "h"}, {"port", 1}, {"password", ""}}}});
      call("delete_rcon_profile", {{"id", "eu"}});
      call("set_overlay_session", {{"discordId", ""}, {"mapId", ""}});
      ASSERT_FALSE(c.holds(stored()));
      block();

      testing::internal::CaptureStderr();
      const shell::Answer answer = call(c.name, c.args);
      (void)testing::internal::GetCapturedStderr();
      EXPECT_FALSE(answer.ok);
      EXPECT_THAT(answer.payload, testing::StartsWith("the settings could not be saved: "));
      EXPECT_THAT(
          answer.payload,
          testing::EndsWith(reason + "; the change holds until the overlay ends and is saved with "
                                     "the next change that can be"));
      EXPECT_TRUE(c.holds(managed()));

      fs::remove_all(home_.app_dir());
      ASSERT_TRUE(call("update_settings", {{"patch", nlohmann::json::object()}}).ok);
      EXPECT_TRUE(c.holds(stored()));
    }
  }
}

// A profile or a session id that would make the file larger than a start reads back is refused
// before it is taken: kept, it would stand in the way of every later save.
TEST_F(SavingCommands, AProfileOrSessionTooLargeToReadBackIsRefusedWhole) {
  ASSERT_TRUE(call("update_settings", {{"patch", {{"opacity", 0.5}}}}).ok);
  const settings::Settings before = managed();
  const std::string file_before = testing_support::read_file(file());
  const std::string huge(17 * 1024 * 1024, 'h');
  const std::pair<std::string, nlohmann::json> calls[] = {
      {"save_rcon_profile",
       nlohmann::json{
           {"profile",
            {{"id", "big"}, {"name", "Big"}, {"host", huge}, {"port", 1}, {"password", ""}}}}},
      {"set_overlay_session", nlohmann::json{{"discordId", huge}, {"mapId", "m"}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    const shell::Answer answer = call(name, args);
    EXPECT_FALSE(answer.ok);
    EXPECT_THAT(answer.payload, testing::MatchesRegex("the settings would take [0-9]+ bytes, more "
                                                      "than the 16777216 that a start reads back; "
                                                      "the change is not saved"));
    EXPECT_EQ(managed(), before);
    EXPECT_EQ(testing_support::read_file(file()), file_before);
    ASSERT_TRUE(call("update_settings", {{"patch", {{"opacity", 0.7}}}}).ok);
    EXPECT_EQ(stored().opacity, 0.7);
    ASSERT_TRUE(call("update_settings", {{"patch", {{"opacity", 0.5}}}}).ok);
  }
}

// What the start's read found beside the record (the file it could not read, the stored
// passwords it could not open) is held with the managed record, and every command's save keeps
// it until the user replaces it.
TEST_F(SavingCommands, WhatTheReadLeftToKeepIsKeptByTheCommandsSaves) {
  fs::create_directories(home_.app_dir());
  const std::string unopened = "enc:v1:bm90IHByb3RlY3RlZA==";
  testing_core::write_text(file(), R"({"opacity": 0.5, "rcon_password": ")" + unopened + R"("})");
  settings::Settings loaded = settings::load_settings(*app_);
  ASSERT_EQ(loaded.rcon_password, "");
  {
    std::lock_guard lock(managed_->mutex);
    managed_->value = loaded;
  }
  const auto stored_password = [&] {
    return nlohmann::json::parse(testing_support::read_file(file()))["rcon_password"];
  };
  ASSERT_EQ(call("set_overlay_session", {{"discordId", "1"}, {"mapId", "m"}}),
            (shell::Answer{true, "null"}));
  EXPECT_EQ(stored_password(), unopened);
  ASSERT_TRUE(call("update_settings", {{"patch", {{"opacity", 0.6}}}}).ok);
  EXPECT_EQ(stored_password(), unopened);
  ASSERT_TRUE(call("update_settings", {{"patch", {{"rcon_password", "new"}}}}).ok);
  EXPECT_EQ(stored().rcon_password, "new");

  // A file the read could not parse is moved aside by the first save, once.
  testing_core::write_text(file(), "{\"opacity\": 0.5");
  (void)settings::load_settings(*app_);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(call("delete_rcon_profile", {{"id", "none"}}).ok);
  ASSERT_TRUE(call("delete_rcon_profile", {{"id", "none"}}).ok);
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing_support::read_file(home_.app_dir() / "settings.json.unreadable"),
            "{\"opacity\": 0.5");
  EXPECT_FALSE(fs::exists(home_.app_dir() / "settings.json.unreadable-2"));
}

}  // namespace
}  // namespace varnek::app
