// Reading, appending to and replacing files on real file systems: files of the wrong kind are
// refused at once, the atomic replacement keeps symbolic links, and what the program creates is
// the user's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bind_mount.h"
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
  EXPECT_EQ(testing_support::read_file(log), "one\ntwo\n");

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
  EXPECT_EQ(testing_support::read_file(dir_ / "elsewhere" / "target.json"), "new");
  EXPECT_EQ(fs::status(dir_ / "elsewhere" / "target.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), fs::directory_iterator()), 2);

  // A link to nothing yet: its target is created.
  fs::create_symlink("later.json", dir_ / "dangling");
  ASSERT_TRUE(replace_file_atomically(dir_ / "dangling", "first"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(testing_support::read_file(dir_ / "later.json"), "first");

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

  // Setuid, setgid and sticky bits are never carried over.
  const std::pair<unsigned, unsigned> replaced[] = {{0000, 0600},  {0400, 0600}, {0640, 0640},
                                                    {0604, 0604},  {0755, 0755}, {04755, 0755},
                                                    {02640, 0640}, {01644, 0644}};
  for (const auto& [before, after] : replaced) {
    const fs::path file = write("kept.json", "old");
    ::chmod(file.c_str(), before);
    ASSERT_TRUE(replace_file_atomically(file, "new"));
    EXPECT_EQ(mode(file), after) << std::oct << before;
    EXPECT_EQ(testing_support::read_file(file), "new");
  }

  // The bits of a pipe or a socket say nothing of a file: the one that takes its place is new.
  const fs::path pipe = dir_ / "pipe.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path socket = dir_ / "socket.json";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.string().size(), sizeof(address.sun_path));
  std::copy_n(socket.c_str(), socket.string().size(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(listener);
  for (const fs::path& special : {pipe, socket}) {
    ASSERT_EQ(::chmod(special.c_str(), 04755), 0);
    ASSERT_TRUE(replace_file_atomically(special, "new"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(special))) << special;
    EXPECT_EQ(mode(special), 0600u) << special;
  }
}

// Every save has a temporary file of its own. Nothing of a temporary file's name stands in the
// way of a save: a folder or a link is left as it is, a file that no save holds any more is
// removed, and one that a save holds is left to it. The user's own files are never touched,
// whatever their names look like.
TEST_F(Files, TemporaryFilesOfOtherSavesNeverStandInTheWay) {
  const fs::path file = dir_ / "settings.json";
  fs::create_directories(dir_ / "settings.json.tmp" / "inside");
  fs::create_symlink("settings.json.tmp", dir_ / "settings.json.varnek-save-AAAAAA.tmp");
  write("settings.json.varnek-save-BBBBBB.tmp", "{\"half");
  write("settings.json.varnek-save-CCCCCC.tmp", "{\"held");
  write("settings.json.tmp.old", "not a temporary file");
  write("other.json.varnek-save-DDDDDD.tmp", "another file's");
  const std::vector<std::string> users = {
      "settings.json.backup.tmp", "settings.json.before.tmp", "settings.json.k3Pq9Z.tmp",
      "settings.json.varnek-save-backup1.tmp", "settings.json.varnek-save-a.b.c.tmp"};
  for (const std::string& name : users) write(name, "the user's own");
  const int held =
      ::open((dir_ / "settings.json.varnek-save-CCCCCC.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(replace_file_atomically(file, "first"));
  EXPECT_EQ(testing_support::read_file(file), "first");
  std::vector<std::string> expected = {"other.json.varnek-save-DDDDDD.tmp",
                                       "settings.json",
                                       "settings.json.tmp",
                                       "settings.json.tmp.old",
                                       "settings.json.varnek-save-AAAAAA.tmp",
                                       "settings.json.varnek-save-CCCCCC.tmp"};
  expected.insert(expected.end(), users.begin(), users.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
  EXPECT_TRUE(fs::is_directory(dir_ / "settings.json.tmp" / "inside"));

  ::close(held);
  ASSERT_TRUE(replace_file_atomically(file, "second"));
  EXPECT_EQ(testing_support::read_file(file), "second");
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.varnek-save-CCCCCC.tmp"));
  for (const std::string& name : users)
    EXPECT_EQ(testing_support::read_file(dir_ / name), "the user's own") << name;

  // No save of this program makes "settings.json.tmp": a file of that name is the user's.
  fs::remove_all(dir_ / "settings.json.tmp");
  write("settings.json.tmp", "the user's own");
  ASSERT_TRUE(replace_file_atomically(file, "third"));
  EXPECT_EQ(testing_support::read_file(dir_ / "settings.json.tmp"), "the user's own");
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

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Every way through a save, cleaning included, closes what it opened: a program that saves for
// days would otherwise run out of descriptors.
TEST_F(Files, SavesLeaveNoDescriptorOpen) {
  write("settings.json.varnek-save-AAAAAA.tmp", "{\"half");
  write("settings.json.varnek-save-BBBBBB.tmp", "{\"held");
  const int held =
      ::open((dir_ / "settings.json.varnek-save-BBBBBB.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  fs::create_directories(dir_ / "folder.json" / "inside");
  const std::size_t before = open_descriptors();

  ASSERT_TRUE(replace_file_atomically(dir_ / "settings.json", "saved"));
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.varnek-save-AAAAAA.tmp"));
  EXPECT_TRUE(fs::exists(dir_ / "settings.json.varnek-save-BBBBBB.tmp"));
  EXPECT_FALSE(replace_file_atomically(dir_ / "folder.json", "x"));
  EXPECT_FALSE(replace_file_atomically(dir_ / "missing" / "settings.json", "x"));
  EXPECT_EQ(open_descriptors(), before);
  ::close(held);
}

// A file set aside takes the first free name and never replaces another.
TEST_F(Files, MovingAsideTakesTheFirstFreeName) {
  write("settings.json.unreadable", "first");
  write("settings.json.unreadable-3", "third");
  for (const char* expected : {"settings.json.unreadable-2", "settings.json.unreadable-4"}) {
    write("settings.json", expected);
    ::chmod((dir_ / "settings.json").c_str(), 0644);
    const std::optional<EntryIdentity> before = entry_identity(dir_ / "settings.json");
    ASSERT_TRUE(before);
    Result<fs::path> aside = move_aside(dir_ / "settings.json", ".unreadable");
    ASSERT_TRUE(aside) << aside.error();
    EXPECT_EQ(*aside, dir_ / expected);
    EXPECT_EQ(testing_support::read_file(*aside), expected);
    EXPECT_EQ(entry_identity(*aside), before);
    EXPECT_EQ(mode(*aside), 0600u) << "what is set aside may hold passwords in clear";
  }
  EXPECT_EQ(testing_support::read_file(dir_ / "settings.json.unreadable"), "first");
  EXPECT_EQ(testing_support::read_file(dir_ / "settings.json.unreadable-3"), "third");
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
  EXPECT_FALSE(entry_identity(dir_ / "settings.json"));
  EXPECT_FALSE(move_aside(dir_ / "settings.json", ".unreadable"));
}

// On a file system that refuses the flag of a rename (FUSE, NFS, eCryptfs), moving aside still
// takes the first free name and never replaces another entry: by a hard link, and where a hard
// link is refused too (here the system's protection of other users' files), by claiming the name
// first.
TEST_F(Files, MovingAsideOnAFileSystemThatRefusesRenameFlags) {
  testing_support::BindMount mount(dir_ / "source", dir_ / "mount");
  if (!mount.mounted()) GTEST_SKIP() << mount.reason();
  const fs::path folder = dir_ / "mount";
  const fs::path file = folder / "settings.json";
  write("mount/settings.json.unreadable", "first");
  write("mount/settings.json", "second");
  ::chmod(file.c_str(), 0644);
  const std::optional<EntryIdentity> before = entry_identity(file);
  Result<fs::path> aside = move_aside(file, ".unreadable");
  ASSERT_TRUE(aside) << aside.error();
  EXPECT_EQ(*aside, folder / "settings.json.unreadable-2");
  EXPECT_EQ(testing_support::read_file(*aside), "second");
  EXPECT_EQ(entry_identity(*aside), before);
  EXPECT_EQ(mode(*aside), 0600u);
  EXPECT_FALSE(entry_identity(file));
  EXPECT_EQ(testing_support::read_file(folder / "settings.json.unreadable"), "first");

  // A loop of links is moved as the link it is.
  fs::create_symlink("settings.json", file);
  Result<fs::path> loop = move_aside(file, ".unreadable");
  ASSERT_TRUE(loop) << loop.error();
  EXPECT_EQ(*loop, folder / "settings.json.unreadable-3");
  EXPECT_EQ(fs::read_symlink(*loop), "settings.json");
  EXPECT_FALSE(entry_identity(file));

  // Another user's file in a folder open to all: only the rename is allowed.
  if (::geteuid() != 0) GTEST_SKIP() << "moving another user's file needs a second user";
  ::chmod(dir_.c_str(), 0755);  // the way there too: the scratch folder is the user's alone
  fs::create_directories(folder / "shared");
  ::chmod((folder / "shared").c_str(), 0777);
  write("mount/shared/key", "another's");
  write("mount/shared/key.unusable", "kept");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    if (::link((folder / "shared" / "key").c_str(), (folder / "shared" / "probe").c_str()) == 0) {
      ::_exit(3);
    }
    Result<fs::path> moved = move_aside(folder / "shared" / "key", ".unusable");
    ::_exit(moved && *moved == folder / "shared" / "key.unusable-2" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "hard links to other users' files are allowed here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing_support::read_file(folder / "shared" / "key.unusable-2"), "another's");
  EXPECT_EQ(testing_support::read_file(folder / "shared" / "key.unusable"), "kept");
  EXPECT_FALSE(entry_identity(folder / "shared" / "key"));
}

}  // namespace
}  // namespace varnek::platform
