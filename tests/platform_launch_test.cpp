// The Linux process layer: the kill-on-close job, hand-over programs, the installer's hand-over
// and the restart after it, the URL opener and the thread with a stack of its own. Real programs
// are started; POSIX calls here only observe them.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/shared_slot.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/url_opener.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace varnek;

namespace {

using testing_support::eventually;
using testing_support::read_file;

// A process that has ended but was not reaped yet (a zombie) counts as gone.
bool process_alive(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

pid_t read_pid(const fs::path& file) {
  pid_t pid = 0;
  eventually([&] {
    std::string text = read_file(file);
    if (text.empty() || text.back() != '\n') return false;
    pid = static_cast<pid_t>(std::stol(text));
    return true;
  });
  return pid;
}

std::vector<std::string> record_pid_then_sleep(const fs::path& file) {
  return {"sh", "-c",
          "echo $$ > '" + file.string() + ".tmp' && mv '" + file.string() + ".tmp' '" +
              file.string() + "' && exec sleep 60"};
}

}  // namespace

// Run in a process of its own (started by the test below): joins the job, starts one program
// inside it and one hand-over, then waits to be killed.
TEST(KillOnCloseJob, Owner) {
  const char* dir = std::getenv("VARNEK_JOB_OWNER_DIR");
  if (dir == nullptr) GTEST_SKIP() << "only run as the job owner of the test below";
  platform::attach_kill_on_close_job();
  ASSERT_TRUE(platform::spawn_in_job(record_pid_then_sleep(fs::path(dir) / "in-job")).ok());
  ASSERT_TRUE(
      platform::spawn_detached_process(record_pid_then_sleep(fs::path(dir) / "handed-over")).ok());
  for (;;) ::pause();
}

TEST(KillOnCloseJob, ProgramsInTheJobEndWithTheProcessAndHandOversOutliveIt) {
  testing_support::ScratchDir scratch("varnek-launch-job");
  const fs::path& dir = scratch.path();
  pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::setenv("VARNEK_JOB_OWNER_DIR", dir.c_str(), 1);
    ::execl("/proc/self/exe", "platform_launch_test", "--gtest_filter=KillOnCloseJob.Owner",
            static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_t in_job = read_pid(dir / "in-job");
  pid_t handed_over = read_pid(dir / "handed-over");
  ASSERT_GT(in_job, 0);
  ASSERT_GT(handed_over, 0);
  EXPECT_EQ(::getsid(handed_over), handed_over) << "a hand-over leads a session of its own";

  ::kill(owner, SIGKILL);  // a crash: nothing runs in the owner any more
  ::waitpid(owner, nullptr, 0);

  EXPECT_TRUE(eventually([&] { return !process_alive(in_job); }));
  EXPECT_TRUE(process_alive(handed_over));
  ::kill(handed_over, SIGKILL);
}

TEST(KillOnCloseJob, AProgramThatCannotBeStartedIsAnError) {
  platform::attach_kill_on_close_job();
  for (auto spawn : {platform::spawn_in_job, platform::spawn_detached_process}) {
    Status started = spawn({"varnek-no-such-program"});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
  }
}

void write_script(const fs::path& path, const std::string& body) {
  {
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body;
  }
  fs::permissions(path, fs::perms::owner_all);
}

// Run in a process of its own (started by the test below), as the program would: hands an
// installer over with a descriptor of its own open, asks for the restart when told to, and ends
// while the installer still runs.
TEST(InstallerHandOver, Owner) {
  const char* dir_text = std::getenv("VARNEK_HAND_OVER_DIR");
  if (dir_text == nullptr) GTEST_SKIP() << "only run as the owner of the test below";
  const fs::path dir(dir_text);
  std::FILE* held = std::fopen((dir / "held").c_str(), "w");
  ASSERT_NE(held, nullptr);
  Status started = platform::spawn_installer({{(dir / "installer").string(), "/P"},
                                              dir / "installer.minisig",
                                              {"/bin/sh", (dir / "restart").string()}});
  ASSERT_TRUE(started.ok()) << started.error();
  if (std::getenv("VARNEK_HAND_OVER_RESTART") != nullptr) {
    ASSERT_TRUE(platform::restart_after_installer());
  }
  std::_Exit(0);
}

// The links of a process's open descriptors.
std::vector<std::string> open_files(pid_t pid) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    files.push_back(fs::read_symlink(entry.path(), error).string());
  }
  return files;
}

TEST(InstallerHandOver, TheRestartWaitsForTheInstallerAndASuccessSpendsItsSignature) {
  struct Case {
    const char* name;
    bool restart;
    int status;
  } cases[] = {{"installed, restart asked", true, 0},
               {"installed, no restart asked", false, 0},
               {"installer failed, restart asked", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchDir scratch("varnek-launch-hand-over");
    const fs::path& dir = scratch.path();
    const std::string d = dir.string();
    write_script(dir / "installer", "echo \"$PPID $*\" > '" + d + "/ran.tmp'\nmv '" + d +
                                        "/ran.tmp' '" + d + "/ran'\nsleep 1\ntouch '" + d +
                                        "/installed'\nexit " + std::to_string(c.status) + "\n");
    write_script(dir / "restart", "if [ -e '" + d + "/installed' ]; then echo after-install; " +
                                      "else echo early; fi >> '" + d + "/restarted'\n");
    std::ofstream(dir / "installer.minisig") << "signature\n";

    pid_t owner = ::fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
      ::setenv("VARNEK_HAND_OVER_DIR", dir.c_str(), 1);
      if (c.restart) ::setenv("VARNEK_HAND_OVER_RESTART", "1", 1);
      ::execl("/proc/self/exe", "platform_launch_test", "--gtest_filter=InstallerHandOver.Owner",
              static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ::waitpid(owner, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    pid_t hand_over = read_pid(dir / "ran");
    ASSERT_GT(hand_over, 0);
    EXPECT_EQ(read_file(dir / "ran"), std::to_string(hand_over) + " /P\n");
    EXPECT_EQ(::getsid(hand_over), hand_over) << "the hand-over leads a session of its own";
    for (const std::string& file : open_files(hand_over)) {
      EXPECT_EQ(file.find("held"), std::string::npos) << "the program's descriptors are dropped";
    }
    // The hand-over becomes the restarted program, if any, under the same process id.
    ASSERT_TRUE(eventually([&] { return !process_alive(hand_over); }));
    EXPECT_EQ(read_file(dir / "restarted"), c.restart ? "after-install\n" : "");
    EXPECT_EQ(fs::exists(dir / "installer.minisig"), c.status != 0);
  }
}

TEST(InstallerHandOver, AnInstallerThatCannotBeStartedIsAnErrorAndNothingRestarts) {
  Status started = platform::spawn_installer(
      {{"/varnek-no-such-installer", "/P"}, "/nonexistent", {"/bin/true"}});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(platform::restart_after_installer());
}

// The URL reaches xdg-open as one argument, byte for byte, and no shell interprets it.
TEST(UrlOpener, PassesTheUrlAsOneArgumentWithoutAShell) {
  testing_support::ScratchDir scratch("varnek-launch-xdg");
  const fs::path& dir = scratch.path();
  fs::path script = dir / "xdg-open";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << (dir / "args.tmp").string() << "'\nmv '"
        << (dir / "args.tmp").string() << "' '" << (dir / "args").string() << "'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

  const std::string url = "https://example.com/auth?callback=a%20b&x=1;touch " +
                          (dir / "injected").string() + " $(touch " + (dir / "injected").string() +
                          ") 'q' \"dq\"";
  Status opened = platform::open_url(url);
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(opened.ok()) << opened.error();

  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "args"); }));
  EXPECT_EQ(read_file(dir / "args"), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir / "injected"));
}

TEST(UrlOpener, AMissingHandlerIsAnError) {
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  testing_support::ScratchDir empty("varnek-launch-nopath");
  ::setenv("PATH", empty.path().c_str(), 1);
  Status opened = platform::open_url("https://example.com/");
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(opened.ok());
}

// xdg-open's status is taken: a failure is an error that tells it, a handler that ends with 0 or
// still runs (a browser in its foreground) after the wait is a success.
TEST(UrlOpener, TheHandlersStatusDecides) {
  struct Case {
    const char* body;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"echo 'xdg-open: no method available for opening' >&2\nexit 3",
       "xdg-open ended with status 3 (a required tool could not be found)"},
      {"exit 0", std::nullopt},
      {"exec sleep 3", std::nullopt},
      {"kill -9 $$", "xdg-open ended with status 137 (an unknown failure)"},
  };
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    testing_support::ScratchDir scratch("varnek-launch-xdg-status");
    fs::path script = scratch.path() / "xdg-open";
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n" << c.body << "\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("PATH", (scratch.path().string() + ":" + old_path).c_str(), 1);
    Status opened = platform::open_url("https://example.com/");
    ::setenv("PATH", old_path.c_str(), 1);
    if (c.error) {
      ASSERT_FALSE(opened.ok()) << c.body;
      EXPECT_EQ(opened.error(), *c.error) << c.body;
    } else {
      EXPECT_TRUE(opened.ok()) << c.body << ": " << opened.error();
    }
  }
}

// A watched hand-over program: the status it ended with within the watch, nothing while it runs.
TEST(HandOverProgram, AWatchedProgramTellsHowItEndedAtOnce) {
  auto ended = platform::spawn_detached_watched({"sh", "-c", "exit 7"}, std::chrono::seconds(10));
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_EQ(*ended, std::optional<int>(7));
  auto running = platform::spawn_detached_watched({"sleep", "3"}, std::chrono::milliseconds(200));
  ASSERT_TRUE(running.ok()) << running.error();
  EXPECT_EQ(*running, std::nullopt);
  auto missing =
      platform::spawn_detached_watched({"/nonexistent/program"}, std::chrono::seconds(1));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(JoinedThread, RunsTheBodyOnAStackOfTheGivenSizeAndWaits) {
  constexpr std::size_t kEightMiB = 8 * 1024 * 1024;
  std::size_t stack_size = 0;
  bool other_thread = false;
  auto caller = std::this_thread::get_id();
  Status ran = platform::run_joined_with_stack(kEightMiB, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    other_thread = std::this_thread::get_id() != caller;
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack_size, kEightMiB);
}

TEST(JoinedThread, AStackThatCannotBeHadIsAnErrorAndTheBodyDoesNotRun) {
  bool ran_body = false;
  Status ran = platform::run_joined_with_stack(1, [&] { ran_body = true; });
  EXPECT_FALSE(ran.ok());
  EXPECT_FALSE(ran_body);
}

TEST(FatalExit, WritesTheReportAndEndsWithStatus101) {
  // Threads of earlier tests may still run: the child runs the program anew rather than going on
  // from a fork of this one, which could hold a lock of one of them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(platform::fatal_exit("failed to spawn thread: nope"), testing::ExitedWithCode(101),
              "^failed to spawn thread: nope\n$");
}

// Last: the stop, once requested, holds for the rest of the program. It wakes a pause and a wait
// on a shared slot at once and joins their threads, one started meanwhile too; a thread that
// does not heed it is given up on once the bound has passed and goes on running.
TEST(BackgroundThreads, TheStopEndsPausesAndWaitsAndJoinsTheThreads) {
  std::atomic<int> ended{0};
  SharedSlot<bool> never_ready;
  ASSERT_TRUE(platform::start_thread([&] {
                platform::pause_thread(std::chrono::hours(1));
                ++ended;
              }).ok());
  ASSERT_TRUE(platform::start_thread([&] {
                EXPECT_FALSE(never_ready.wait_until([](bool ready) { return ready; },
                                                    platform::threads_stop()));
                EXPECT_TRUE(platform::start_thread([&] {
                              platform::pause_thread(std::chrono::hours(1));
                              ++ended;
                            }).ok());
                ++ended;
              }).ok());
  EXPECT_TRUE(platform::stop_threads(std::chrono::minutes(1)));
  EXPECT_EQ(ended.load(), 3);

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(platform::start_thread([released] { released.wait(); }).ok());
  EXPECT_FALSE(platform::stop_threads(std::chrono::milliseconds(50)));
  release.set_value();
}
