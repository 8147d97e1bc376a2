// Reading, appending to and replacing files on real file systems: files of the wrong kind are
// refused at once, the atomic replacement keeps symbolic links, and what the program creates is
// the user's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/append_file.h"
#include "platform/atomic_file.h"
#include "platform/file_aside.h"
#include "platform/paths.h"
#include "platform/read_file.h"
#include "test_support.h"

namespace varnek::platform {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, std::string_view text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static unsigned mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  testing_support::ScratchDir scratch_{"platform-files"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(Files, ReadsARegularFileWholeOrInRanges) {
  const fs::path file = write("a.txt", "0123456789");
  Result<std::string> whole = read_file(file, 10);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole, "0123456789");
  EXPECT_EQ(read_file(file, 9).error(), "File too large (os error 27)");

  Result<ReadableFile> opened = ReadableFile::open(file);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened->size(), 10u);
  EXPECT_EQ(*opened->read(4, 3), "456");
  EXPECT_EQ(*opened->read(8, 100), "89");
  EXPECT_EQ(*opened->read(50, 100), "");
  EXPECT_EQ(*opened->read_exact(2, 8), "23456789");
  EXPECT_EQ(opened->read_exact(2, 9).error(), "failed to fill whole buffer");

  // A link is followed; a file the system reports no size for is read to its end.
  fs::create_symlink("a.txt", dir_ / "link");
  EXPECT_EQ(*read_file(dir_ / "link", 100), "0123456789");
  Result<std::string> comm = read_file("/proc/self/comm", 100);
  ASSERT_TRUE(comm) << comm.error();
  EXPECT_FALSE(comm->empty());
}

// Nothing here may block: a pipe without a writer would hold an ordinary open for ever.
TEST_F(Files, RefusesEveryOtherKindAtOnceAndLeavesIt) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");
  fs::create_symlink("pipe", dir_ / "link-to-pipe");
  const std::pair<fs::path, const char*> cases[] = {
      {dir_ / "folder", "Is a directory (os error 21)"},
      {dir_ / "pipe", "Illegal seek (os error 29)"},
      {dir_ / "link-to-pipe", "Illegal seek (os error 29)"},
      {"/dev/null", "No such device (os error 19)"},
      {dir_ / "missing", "No such file or directory (os error 2)"},
  };
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(read_file(path, 100).error(), error) << path;
    EXPECT_EQ(ReadableFile::open(path).error(), error) << path;
  }
  EXPECT_EQ(fs::status(dir_ / "pipe").type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));

  Result<std::optional<std::string>> absent = read_file_if_present(dir_ / "missing", 100);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  EXPECT_FALSE(read_file_if_present(dir_ / "pipe", 100));
  EXPECT_EQ(**read_file_if_present(write("b", "x"), 100), "x");
}

// A history file appends line by line; one of the wrong kind is refused at once, even a pipe
// that has no reader, and stays as it was.
TEST_F(Files, AppendsOnlyToARegularFile) {
  const fs::path log = dir_ / "hotkeys.log";
  ASSERT_TRUE(append_to_file(log, "one\n"));
  ASSERT_TRUE(append_to_file(log, "two\n"));
  EXPECT_EQ(contents(log), "one\ntwo\n");

  ASSERT_EQ(::mkfifo((dir_ / "pipe.log").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder.log");
  EXPECT_EQ(append_to_file(dir_ / "pipe.log", "x").error(),
            "No such device or address (os error 6)");
  EXPECT_EQ(append_to_file(dir_ / "folder.log", "x").error(), "Is a directory (os error 21)");
  EXPECT_EQ(fs::status(dir_ / "pipe.log").type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.log"));
}

// A file kept behind links keeps them: the file at the end of the chain is replaced, with its
// temporary file beside it, and nothing is left over.
TEST_F(Files, ReplacingThroughLinksKeepsThemAndReplacesTheirTarget) {
  fs::create_directories(dir_ / "elsewhere");
  write("elsewhere/target.json", "old");
  ::chmod((dir_ / "elsewhere" / "target.json").c_str(), 0640);
  fs::create_symlink(dir_ / "elsewhere" / "middle", dir_ / "settings.json");
  fs::create_symlink("target.json", dir_ / "elsewhere" / "middle");

  ASSERT_TRUE(replace_file_atomically(dir_ / "settings.json", "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "settings.json"));
  EXPECT_EQ(fs::read_symlink(dir_ / "settings.json"), dir_ / "elsewhere" / "middle");
  EXPECT_EQ(fs::read_symlink(dir_ / "elsewhere" / "middle"), "target.json");
  EXPECT_EQ(contents(dir_ / "elsewhere" / "target.json"), "new");
  EXPECT_EQ(fs::status(dir_ / "elsewhere" / "target.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 2);

  // A link to nothing yet: its target is created.
  fs::create_symlink("later.json", dir_ / "dangling");
  ASSERT_TRUE(replace_file_atomically(dir_ / "dangling", "first"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(contents(dir_ / "later.json"), "first");

  // A loop of links is refused and stays as it was.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  Status looped = replace_file_atomically(dir_ / "loop-a", "x");
  ASSERT_FALSE(looped);
  EXPECT_TRUE(looped.error().ends_with("Too many levels of symbolic links (os error 40)"))
      << looped.error();
  EXPECT_EQ(fs::read_symlink(dir_ / "loop-a"), "loop-b");
  EXPECT_FALSE(fs::exists(dir_ / "loop-a.tmp") || fs::exists(dir_ / "loop-b.tmp"));
}

// What the program creates holds the user's servers, names and ids: files are 0600 and folders
// 0700. What exists keeps its mode, except that a replaced file stays readable and writable for
// its owner, or no later start could read it back.
TEST_F(Files, CreatedFilesAndFoldersAreTheUsersAlone) {
  const mode_t umask_before = ::umask(0);
  ASSERT_TRUE(create_private_folder(dir_ / "data" / "com.varnek.overlay"));
  EXPECT_EQ(mode(dir_ / "data"), 0700u);
  EXPECT_EQ(mode(dir_ / "data" / "com.varnek.overlay"), 0700u);
  ASSERT_TRUE(replace_file_atomically(dir_ / "data" / "settings.json", "{}"));
  EXPECT_EQ(mode(dir_ / "data" / "settings.json"), 0600u);
  ASSERT_TRUE(append_to_file(dir_ / "data" / "hotkeys.log", "one\n"));
  EXPECT_EQ(mode(dir_ / "data" / "hotkeys.log"), 0600u);
  ::umask(umask_before);

  fs::create_directories(dir_ / "shared");
  ::chmod((dir_ / "shared").c_str(), 0755);
  ASSERT_TRUE(create_private_folder(dir_ / "shared" / "inner"));
  EXPECT_EQ(mode(dir_ / "shared"), 0755u);
  EXPECT_EQ(mode(dir_ / "shared" / "inner"), 0700u);
  write("plain", "x");
  Status blocked = create_private_folder(dir_ / "plain" / "inner");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "cannot create " + (dir_ / "plain" / "inner").string() +
                                 ": Not a directory (os error 20)");

  const std::pair<unsigned, unsigned> replaced[] = {
      {0000, 0600}, {0400, 0600}, {0640, 0640}, {0604, 0604}, {0755, 0755}};
  for (const auto& [before, after] : replaced) {
    const fs::path file = write("kept.json", "old");
    ::chmod(file.c_str(), before);
    ASSERT_TRUE(replace_file_atomically(file, "new"));
    EXPECT_EQ(mode(file), after) << std::oct << before;
    EXPECT_EQ(contents(file), "new");
  }
}

// Every save has a temporary file of its own. Nothing of a temporary file's name stands in the
// way of a save: a folder or a link is left as it is, a file that no save holds any more is
// removed, and one that a save holds is left to it.
TEST_F(Files, TemporaryFilesOfOtherSavesNeverStandInTheWay) {
  const fs::path file = dir_ / "settings.json";
  fs::create_directories(dir_ / "settings.json.tmp" / "inside");
  fs::create_symlink("settings.json.tmp", dir_ / "settings.json.AAAAAA.tmp");
  write("settings.json.BBBBBB.tmp", "{\"half");
  write("settings.json.CCCCCC.tmp", "{\"held");
  write("settings.json.tmp.old", "not a temporary file");
  write("other.json.DDDDDD.tmp", "another file's");
  const int held = ::open((dir_ / "settings.json.CCCCCC.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(replace_file_atomically(file, "first"));
  EXPECT_EQ(contents(file), "first");
  EXPECT_EQ(names(),
            (std::vector<std::string>{"other.json.DDDDDD.tmp", "settings.json",
                                      "settings.json.AAAAAA.tmp", "settings.json.CCCCCC.tmp",
                                      "settings.json.tmp", "settings.json.tmp.old"}));
  EXPECT_TRUE(fs::is_directory(dir_ / "settings.json.tmp" / "inside"));

  ::close(held);
  ASSERT_TRUE(replace_file_atomically(file, "second"));
  EXPECT_EQ(contents(file), "second");
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.CCCCCC.tmp"));

  // A file the program made earlier under the one name all its saves shared goes too.
  fs::remove_all(dir_ / "settings.json.tmp");
  write("settings.json.tmp", "{\"half");
  ASSERT_TRUE(replace_file_atomically(file, "third"));
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
}

// A failed save removes its own temporary file and leaves the file as it was.
TEST_F(Files, AFailedReplacementLeavesNoTemporaryFile) {
  fs::create_directories(dir_ / "settings.json" / "inside");
  Status failed = replace_file_atomically(dir_ / "settings.json", "x");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("cannot replace " + (dir_ / "settings.json").string()))
      << failed.error();
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});
  Status no_folder = replace_file_atomically(dir_ / "missing" / "settings.json", "x");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "cannot create a temporary file beside " +
                                   (dir_ / "missing" / "settings.json").string() +
                                   ": No such file or directory (os error 2)");
}

// A file set aside takes the first free name and never replaces another.
TEST_F(Files, MovingAsideTakesTheFirstFreeName) {
  write("settings.json.unreadable", "first");
  write("settings.json.unreadable-3", "third");
  for (const char* expected : {"settings.json.unreadable-2", "settings.json.unreadable-4"}) {
    write("settings.json", expected);
    const std::optional<EntryIdentity> before = entry_identity(dir_ / "settings.json");
    ASSERT_TRUE(before);
    Result<fs::path> aside = move_aside(dir_ / "settings.json", ".unreadable");
    ASSERT_TRUE(aside) << aside.error();
    EXPECT_EQ(*aside, dir_ / expected);
    EXPECT_EQ(contents(*aside), expected);
    EXPECT_EQ(entry_identity(*aside), before);
  }
  EXPECT_EQ(contents(dir_ / "settings.json.unreadable"), "first");
  EXPECT_EQ(contents(dir_ / "settings.json.unreadable-3"), "third");
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
  EXPECT_FALSE(entry_identity(dir_ / "settings.json"));
  EXPECT_FALSE(move_aside(dir_ / "settings.json", ".unreadable"));
}

}  // namespace
}  // namespace varnek::platform
