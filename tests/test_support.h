// What the test programs share: waiting for a condition that another thread or process makes
// true, a scratch folder that goes when the test does, and reading what a file or a command
// holds.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace varnek::testing_support {

// Polls the condition until it holds or 20 s have passed (a safety net against a hung test, not
// a time to assert on); the result is the condition's.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A fresh, empty folder of the temporary folder's (TMPDIR's), made by mkdtemp under a name of
// its own that begins with the prefix and the running test's name (when there is one), private
// to the user; removed with all it holds when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix) {
    std::string name(prefix);
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
      name += std::string("-") + test->name();
    }
    std::string made = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(made.data()) == nullptr) {
      throw std::filesystem::filesystem_error("mkdtemp", made,
                                              std::error_code(errno, std::generic_category()));
    }
    path_ = made;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// While it lives, scratch folders are made inside folder (TMPDIR, which child processes
// inherit). For a death test whose child ends its process itself, with no destructor to remove
// the folders that the child made: they go with the folder.
class ScratchDirsInside {
 public:
  explicit ScratchDirsInside(const std::filesystem::path& folder) {
    if (const char* tmpdir = std::getenv("TMPDIR")) before_ = tmpdir;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScratchDirsInside() {
    if (before_) {
      ::setenv("TMPDIR", before_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScratchDirsInside(const ScratchDirsInside&) = delete;
  ScratchDirsInside& operator=(const ScratchDirsInside&) = delete;

 private:
  std::optional<std::string> before_;
};

// The whole file as it is now, byte for byte; empty when there is none or it cannot be read, so
// that a wait can poll for a file another process has yet to write.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a shell command writes to its standard output, up to its end; empty when it cannot run.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace varnek::testing_support
