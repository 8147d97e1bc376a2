// A save killed at any moment never leaves "settings.json" half-written: a child process saves
// in a tight loop and is killed with SIGKILL at random moments; each time the file must still
// read as one of the records the child was writing. Nor do saves from two processes at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "settings/settings.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace varnek::app {
namespace {

namespace fs = std::filesystem;

// Two records of clearly different sizes, so that a torn write could not pass for either.
settings::Settings record(int variant) {
  settings::Settings s = settings::default_settings();
  s.rcon_password = "secret-" + std::to_string(variant);
  s.opacity = variant == 0 ? 0.5 : 0.75;
  const int profiles = variant == 0 ? 3 : 60;
  for (int i = 0; i < profiles; ++i) {
    settings::RconProfile p{"id-" + std::to_string(i),
                            "Server " + std::to_string(i),
                            "10.0.0.1",
                            8881,
                            "pw-" + std::to_string(i),
                            {}};
    p.srvfs.log_dir = std::string(200, 'x');
    s.rcon_profiles.push_back(p);
  }
  return s;
}

[[noreturn]] void save_forever(const fs::path& path) {
  const settings::Settings records[2] = {record(0), record(1)};
  for (unsigned i = 0;; ++i) (void)settings::save_settings_file(path, records[i % 2]);
}

TEST(SettingsKill, KilledSavesNeverLeaveAHalfWrittenFile) {
  const testing_support::ScratchDir dir("settings-kill");
  const fs::path path = dir.path() / "settings.json";
  ASSERT_TRUE(settings::save_settings_file(path, record(0)));
  const settings::Settings expected[2] = {record(0), record(1)};

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 200; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(path);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    Result<settings::Settings> loaded = settings::load_settings_file(path);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
    ASSERT_TRUE(*loaded == expected[0] || *loaded == expected[1]) << "round " << round;
  }

  // Whatever temporary file the last kill left behind, the next save takes it over.
  ASSERT_TRUE(settings::save_settings_file(path, record(1)));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

// Two copies of the program save in the same folder at once while a third reads: every read
// finds one whole record of those written, never one save's text over another's.
TEST(SettingsKill, SavesFromTwoProcessesAtOnceNeverMix) {
  const testing_support::ScratchDir dir("settings-two");
  const fs::path path = dir.path() / "settings.json";
  ASSERT_TRUE(settings::save_settings_file(path, record(0)));
  const settings::Settings expected[2] = {record(0), record(1)};

  constexpr int kSaves = 1000;
  pid_t children[2] = {};
  for (int variant = 0; variant < 2; ++variant) {
    children[variant] = fork();
    ASSERT_GE(children[variant], 0);
    if (children[variant] == 0) {
      const settings::Settings mine = record(variant);
      int failed = 0;
      for (int i = 0; i < kSaves; ++i) failed += settings::save_settings_file(path, mine) ? 0 : 1;
      _exit(failed == 0 ? 0 : 1);
    }
  }
  int reads = 0;
  int running = 2;
  while (running > 0) {
    Result<settings::Settings> loaded = settings::load_settings_file(path);
    ASSERT_TRUE(loaded) << "read " << reads << ": " << loaded.error();
    ASSERT_TRUE(*loaded == expected[0] || *loaded == expected[1]) << "read " << reads;
    ++reads;
    for (pid_t& child : children) {
      int status = 0;
      if (child == 0 || waitpid(child, &status, WNOHANG) != child) continue;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
      child = 0;
      --running;
    }
  }
  EXPECT_GT(reads, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace varnek::app
