#include "app/log_validation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support.h"

namespace varnek::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultPattern = R"(X=(?P<x>-?\d+(?:\.\d+)?)\s+Y=(?P<y>-?\d+(?:\.\d+)?))";

class LogValidationTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  static std::string fixture(const char* name) {
    return std::string(VARNEK_FIXTURES_DIR) + "/auto_pin/" + name;
  }

  testing_support::ScratchDir scratch_{"varnek-log-validation"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(LogValidationTest, Outcomes) {
  const std::string folder = (dir_ / "folder").string();
  fs::create_directories(folder);
  const std::string two_lines = write("two.log", "X=100.5 Y=-20\nX=7 Y=8\n");
  const std::string missing = (dir_ / "missing.log").string();
  const std::string nan_log = write("nan.log", "X=1 Y=2\nX=NaN Y=3\n");

  struct Case {
    std::string name;
    std::string path;
    std::string regex;
    std::string json;
  };
  const Case cases[] = {
      {"missing file", missing, kDefaultPattern,
       R"j({"ok":false,"error":"Cannot read file: No such file or directory (os error 2)",)j"
       R"("file_size":0,"regex_ok":false,"lines_scanned":0,"matches":0,"last_x":null,"last_y":null})"},
      {"folder", folder, kDefaultPattern,
       R"({"ok":false,"error":"Path is not a file","file_size":0,"regex_ok":false,)"
       R"("lines_scanned":0,"matches":0,"last_x":null,"last_y":null})"},
      {"bad pattern", two_lines, "(",
       R"({"ok":true,"error":null,"file_size":22,"regex_ok":false,"lines_scanned":0,)"
       R"("matches":0,"last_x":null,"last_y":null})"},
      {"default pattern, LF", two_lines, kDefaultPattern,
       R"({"ok":true,"error":null,"file_size":22,"regex_ok":true,"lines_scanned":2,)"
       R"("matches":2,"last_x":7.0,"last_y":8.0})"},
      {"default pattern, CRLF", fixture("crlf.log"), kDefaultPattern,
       R"({"ok":true,"error":null,"file_size":42,"regex_ok":true,"lines_scanned":2,)"
       R"("matches":2,"last_x":7.0,"last_y":8.0})"},
      {"empty file", write("empty.log", ""), kDefaultPattern,
       R"({"ok":true,"error":null,"file_size":0,"regex_ok":true,"lines_scanned":0,)"
       R"("matches":0,"last_x":null,"last_y":null})"},
      {"NaN counts and is written null", nan_log, R"(X=(?P<x>\w+) Y=(?P<y>\d+))",
       R"({"ok":true,"error":null,"file_size":18,"regex_ok":true,"lines_scanned":2,)"
       R"("matches":2,"last_x":null,"last_y":3.0})"},
      // The NUL after the last line feed is a third line.
      {"UTF-16 matches nothing", fixture("utf16le.log"), kDefaultPattern,
       R"({"ok":true,"error":null,"file_size":86,"regex_ok":true,"lines_scanned":3,)"
       R"("matches":0,"last_x":null,"last_y":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_json(validate_log(c.path, c.regex)), c.json);
  }
}

TEST_F(LogValidationTest, LinesThatDoNotCount) {
  struct Case {
    const char* text;
    const char* regex;
    std::uint32_t matches;
    std::optional<double> last_x;
  };
  const Case cases[] = {
      // Letters in x: scanned, not a match; the match before stays the last.
      {"X=1 Y=1\nX=abc Y=1\n", R"(X=(?P<x>\w+) Y=(?P<y>\d+))", 1, 1.0},
      // No group y at all.
      {"X=1 Y=1\n", R"(X=(?P<x>\d+))", 0, std::nullopt},
      // Two pairs on a line: only the first counts.
      {"X=1 Y=2 X=3 Y=4", kDefaultPattern, 1, 1.0},
      // inf and infinity parse in any case.
      {"X=INF Y=1\nX=-Infinity Y=2\n", R"(X=(?P<x>\S+) Y=(?P<y>\d+))", 2,
       -std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogValidation v = validate_log(write("lines.log", c.text), c.regex);
    EXPECT_TRUE(v.ok && v.regex_ok);
    EXPECT_EQ(v.lines_scanned, std::count(c.text, c.text + std::strlen(c.text), '\n') +
                                   (c.text[std::strlen(c.text) - 1] != '\n' ? 1 : 0));
    EXPECT_EQ(v.matches, c.matches);
    EXPECT_EQ(v.last_x, c.last_x);
  }
}

// The examined end is the last 65,536 bytes: a file one byte longer loses its first byte, which
// here turns the first line's "X=1" into "=1".
TEST_F(LogValidationTest, ExaminesTheLast64KiB) {
  const std::string first = "X=1 Y=1\n";
  for (auto [size, matches] : {std::pair{65'536u, 2u}, std::pair{65'537u, 1u}}) {
    SCOPED_TRACE(size);
    const std::string last = "\nX=2 Y=2";
    std::string bytes = first + std::string(size - first.size() - last.size(), '.') + last;
    ASSERT_EQ(bytes.size(), size);
    LogValidation v = validate_log(write("big.log", bytes), kDefaultPattern);
    EXPECT_EQ(v.file_size, size);
    EXPECT_EQ(v.lines_scanned, 3u);
    EXPECT_EQ(v.matches, matches);
    EXPECT_EQ(v.last_x, 2.0);
  }
}

// The whole call shares one match budget: lines that backtrack without end spend it, and every
// line after that is scanned but counts as no match, however cheap it would be.
TEST_F(LogValidationTest, LinesPastTheMatchBudgetCountAsNoMatch) {
  const char* pattern = R"((?:(a|aa)+)+$|X=(?P<x>\d+) Y=(?P<y>\d+))";
  std::string endless;
  for (int i = 0; i < 100; ++i) endless += std::string(30, 'a') + "b\n";
  LogValidation before = validate_log(write("before.log", "X=1 Y=2\n" + endless), pattern);
  EXPECT_EQ(before.lines_scanned, 101u);
  EXPECT_EQ(before.matches, 1u);
  EXPECT_EQ(before.last_x, 1.0);
  LogValidation after = validate_log(write("after.log", endless + "X=3 Y=4\n"), pattern);
  EXPECT_TRUE(after.ok && after.regex_ok);
  EXPECT_EQ(after.lines_scanned, 101u);
  EXPECT_EQ(after.matches, 0u);
  EXPECT_EQ(after.last_x, std::nullopt);
}

TEST_F(LogValidationTest, InvalidUtf8StillMatches) {
  LogValidation v = validate_log(fixture("invalid_utf8.log"), kDefaultPattern);
  EXPECT_EQ(v.lines_scanned, 1u);
  EXPECT_EQ(v.matches, 1u);
  EXPECT_EQ(v.last_y, 4.0);
}

// The command body: its arguments in order and its answer.
TEST_F(LogValidationTest, Command) {
  auto run = [](nlohmann::json args) {
    std::pair<bool, std::string> answer;
    shell::InvokeCall call;
    call.name = "validate_log_file";
    call.body = std::move(args);
    call.reply = shell::Responder([&](bool ok, std::string payload) {
      answer = {ok, std::move(payload)};
    });
    validate_log_file(call);
    return answer;
  };
  const std::string path = write("cmd.log", "X=5 Y=6\n");
  EXPECT_EQ(
      run({{"path", path}, {"regex", kDefaultPattern}}),
      std::pair(true, std::string(R"({"ok":true,"error":null,"file_size":8,"regex_ok":true,)"
                                  R"("lines_scanned":1,"matches":1,"last_x":5.0,"last_y":6.0})")));
  EXPECT_EQ(run({{"regex", kDefaultPattern}}),
            std::pair(false, std::string("invalid args `path` for command `validate_log_file`: "
                                         "command validate_log_file missing required key path")));
  EXPECT_FALSE(run({{"path", path}, {"regex", nullptr}}).first);
}

// The file system would read the path up to its NUL, and answer about that other file.
TEST_F(LogValidationTest, APathWithANulIsRefused) {
  const std::string cut = write("nan", "X=1 Y=2\n");
  const std::string path = cut + std::string("\0.log", 5);
  EXPECT_EQ(to_json(validate_log(path, kDefaultPattern)),
            R"({"ok":false,"error":"Cannot read file: the path contains a NUL character",)"
            R"("file_size":0,"regex_ok":false,"lines_scanned":0,"matches":0,"last_x":null,)"
            R"("last_y":null})");
}

}  // namespace
}  // namespace varnek::app
