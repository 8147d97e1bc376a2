#include "app/log_file_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "dispatch_call.h"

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

class LogFilePicker : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("log-picker-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(LogFilePicker, StartFolderPrefersTheGameLogsThenProfileThenHome) {
  const fs::path logs = root_ / "local" / "SCUM" / "Saved" / "Logs";
  fs::create_directories(logs);
  const std::string local = (root_ / "local").string();
  const std::string missing_local = (root_ / "elsewhere").string();
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> expected;
  } cases[] = {
      {{{"LOCALAPPDATA", local}, {"USERPROFILE", "/profile"}}, logs},
      // No log folder: the profile folder, even one that does not exist.
      {{{"LOCALAPPDATA", missing_local}, {"USERPROFILE", "/no/such/profile"}},
       fs::path("/no/such/profile")},
      {{{"LOCALAPPDATA", missing_local}, {"HOME", "/home/player"}}, fs::path("/home/player")},
      {{{"HOME", "/home/player"}}, fs::path("/home/player")},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(varnek::app::log_picker_start_dir(env_of(c.env)), c.expected);
  }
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
