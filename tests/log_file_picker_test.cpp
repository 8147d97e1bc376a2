#include "app/log_file_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "dispatch_call.h"
#include "steam_home.h"

namespace fs = std::filesystem;
using varnek::app::EnvLookup;

namespace {

EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

class LogFilePicker : public ::testing::Test {};

// The game runs in its Proton prefix: the AppData/Local there stands for LOCALAPPDATA.
TEST_F(LogFilePicker, StartFolderPrefersTheGameLogsThenProfileThenHome) {
  varnek::testing::SteamHome steam("log-picker");
  steam.use();
  const fs::path native = steam.native();
  const fs::path flatpak = steam.flatpak();
  const fs::path extra = steam.elsewhere("disk");
  varnek::testing::SteamHome::list_libraries(native, {extra});
  const auto profile_and_home = env_of({{"USERPROFILE", "/profile"}, {"HOME", "/home/player"}});
  EXPECT_EQ(varnek::app::log_picker_start_dir(profile_and_home), fs::path("/profile"));

  // A prefix without the game's log folder yet: not there either.
  const fs::path extra_local = varnek::testing::SteamHome::proton_local(extra);
  EXPECT_EQ(varnek::app::log_picker_start_dir(profile_and_home), fs::path("/profile"));
  const fs::path extra_logs = extra_local / "SCUM" / "Saved" / "Logs";
  fs::create_directories(extra_logs);
  EXPECT_EQ(varnek::app::log_picker_start_dir(profile_and_home), extra_logs);
  // The prefix of the Flatpak Steam comes before that of a listed library.
  const fs::path flatpak_logs =
      varnek::testing::SteamHome::proton_local(flatpak) / "SCUM" / "Saved" / "Logs";
  fs::create_directories(flatpak_logs);
  EXPECT_EQ(varnek::app::log_picker_start_dir(profile_and_home), flatpak_logs);

  // Without a game folder: the profile folder, even one that does not exist, else HOME.
  varnek::platform::headless::set_steam_home(std::nullopt);
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> expected;
  } cases[] = {
      {{{"USERPROFILE", "/no/such/profile"}}, fs::path("/no/such/profile")},
      {{{"LOCALAPPDATA", extra_local.string()}, {"HOME", "/home/player"}},
       fs::path("/home/player")},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(varnek::app::log_picker_start_dir(env_of(c.env)), c.expected);
  }
}

// A prefix left from an earlier installation, without the game's logs, in an earlier library:
// the logs are looked for in the prefix of every library, in order.
TEST_F(LogFilePicker, AStalePrefixInAnEarlierLibraryIsPassedOver) {
  varnek::testing::SteamHome steam("log-picker-stale");
  steam.use();
  const fs::path native = steam.native();
  const fs::path extra = steam.elsewhere("disk");
  varnek::testing::SteamHome::list_libraries(native, {extra});
  varnek::testing::SteamHome::proton_local(native);
  const fs::path logs = varnek::testing::SteamHome::proton_local(extra) / "SCUM" / "Saved" / "Logs";
  fs::create_directories(logs);
  EXPECT_EQ(varnek::app::log_picker_start_dir(env_of({{"HOME", "/home/player"}})), logs);
}

TEST_F(LogFilePicker, TheDialogOpensInTheGamesLogFolder) {
  varnek::testing::SteamHome steam("log-picker-command");
  steam.use();
  const fs::path logs =
      varnek::testing::SteamHome::proton_local(steam.native()) / "SCUM" / "Saved" / "Logs";
  fs::create_directories(logs);
  auto app = varnek::testing::bare_app();
  EXPECT_EQ(varnek::testing::dispatch_call(app, "pick_log_file"),
            (varnek::shell::Answer{true, "null"}));
  auto requests = app->dialog_facility().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].options.start_dir, logs);
}

TEST_F(LogFilePicker, DialogOffersLogFilesFirst) {
  auto options = varnek::app::log_picker_options(fs::path("/start"));
  ASSERT_EQ(options.filters.size(), 2u);
  EXPECT_EQ(options.filters[0].name, "Log files");
  EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string>{"log", "txt"}));
  EXPECT_EQ(options.filters[1].name, "All files");
  EXPECT_EQ(options.filters[1].extensions, (std::vector<std::string>{"*"}));
  EXPECT_EQ(options.title, "Pick the SCUM log file to tail");
  EXPECT_EQ(options.start_dir, fs::path("/start"));
}

TEST_F(LogFilePicker, AnswersTheChosenLocalPathOrNull) {
  auto app = varnek::testing::bare_app();
  auto pick = [&] { return varnek::testing::dispatch_call(app, "pick_log_file"); };

  app->dialog_facility().answer_next(varnek::shell::PickedPath{true, "/logs/SCUM \"1\".log"});
  EXPECT_EQ(pick(), (varnek::shell::Answer{true, R"("/logs/SCUM \"1\".log")"}));

  app->dialog_facility().answer_next(varnek::shell::PickedPath{false, "content://doc/1"});
  EXPECT_EQ(pick(), (varnek::shell::Answer{true, "null"}));

  // Nothing scripted: the dialog is cancelled.
  EXPECT_EQ(pick(), (varnek::shell::Answer{true, "null"}));

  auto requests = app->dialog_facility().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].folder);
  EXPECT_EQ(requests[0].options.title, "Pick the SCUM log file to tail");
}

}  // namespace
