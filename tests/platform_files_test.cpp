// Reading, appending to and replacing files on real file systems: files of the wrong kind are
// refused at once, and the atomic replacement keeps symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/append_file.h"
#include "platform/atomic_file.h"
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

}  // namespace
}  // namespace varnek::platform
