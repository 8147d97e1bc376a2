#include "auto_pin/auto_pin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <string>

#include "auto_pin/auto_pin_state.h"
#include "auto_pin/log_text.h"
#include "auto_pin/tailer.h"
#include "common/utf8.h"
#include "position/last_position.h"
#include "shell/headless/headless_app.h"
#include "test_support.h"

namespace varnek::auto_pin {
namespace {

constexpr const char* kDefaultPattern = R"(X=(?P<x>-?\d+(?:\.\d+)?)\s+Y=(?P<y>-?\d+(?:\.\d+)?))";
constexpr const char* kXyzPattern = R"(X=(?P<x>\S+) Y=(?P<y>\S+)(?: Z=(?P<z>\S+))?)";

TEST(LogText, NumbersAsCoordinatesAreWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"100.5", 100.5},
      {"-20", -20.0},
      {"+7", 7.0},
      {"1e3", 1000.0},
      {"2.5E-1", 0.25},
      {".5", 0.5},
      {"5.", 5.0},
      {"-0", -0.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"1e999", inf},
      {"-1e999", -inf},
      {"1e-999", 0.0},
      {"", std::nullopt},
      {".", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"--1", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<double> value = parse_f64(c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.value);
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.value));
    }
  }
  ASSERT_TRUE(parse_f64("NaN").has_value());
  EXPECT_TRUE(std::isnan(*parse_f64("nAn")));

  // Coordinates are decimal only: the names of infinity and NaN are not numbers there, while
  // an overflowing decimal still is.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const bool named = std::string_view(c.text).find_first_of("nN") != std::string_view::npos;
    EXPECT_EQ(parse_decimal_f64(c.text), named ? std::nullopt : c.value);
  }
  for (const char* name : {"NaN", "+nan", "-nan", "INF"}) {
    EXPECT_EQ(parse_decimal_f64(name), std::nullopt) << name;
  }
}

TEST(LogText, LinesSplitAtLineFeeds) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("a\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(split_lines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(split_lines("a\n\nb\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\rb\r"), (Lines{"a\rb\r"}));  // a lone CR is no line end
  EXPECT_EQ(split_lines("\n"), (Lines{""}));
}

TEST(LogText, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(utf8_lossy("plain ✓"), "plain ✓");
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a" + r + "b");
  EXPECT_EQ(utf8_lossy("\xE2\x9C"), r);  // a cut sequence is one replacement
  EXPECT_EQ(utf8_lossy("\xE2\x9C"
                       "A"),
            r + "A");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), r + r + r);  // surrogates are not UTF-8
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), r + r);  // overlong
}

TEST(Tailer, LastQualifyingLineOfTheChunkWins) {
  auto regex = Regex::compile(kXyzPattern);
  ASSERT_TRUE(regex.ok());
  struct Case {
    const char* text;
    std::optional<LogPosition> position;
  };
  const Case cases[] = {
      {"X=1 Y=2\nX=3 Y=4\nX=5 Y=6\n", LogPosition{5, 6, 0}},
      {"X=1 Y=2 Z=9\nX=3 Y=oops\n", LogPosition{1, 2, 9}},  // a bad y keeps the good line
      {"X=1 Y=2 Z=high\n", LogPosition{1, 2, 0}},           // a bad z is 0
      {"X=1 Y=2 Z=3 X=7 Y=8\n", LogPosition{1, 2, 3}},      // the first match of a line
      {"noise\nX=a Y=b\n", std::nullopt},
      {"X=1\r\nY=2\r\n", std::nullopt},  // a pattern never spans lines
      // Names of infinity and NaN are no coordinates: such a line is ignored, and as z it is 0.
      {"X=1 Y=2\nX=nan Y=3\nX=4 Y=inf\nX=-Infinity Y=5\n", LogPosition{1, 2, 0}},
      {"X=1 Y=2 Z=NaN\n", LogPosition{1, 2, 0}},
      // A decimal beyond the double range is an infinity: no position, whichever coordinate.
      {"X=1 Y=2\nX=1e999 Y=3\nX=4 Y=-1e999\nX=5 Y=6 Z=1e400\n", LogPosition{1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MatchBudget budget(1'000'000);
    std::optional<LogPosition> position = last_position_in(*regex, c.text, budget);
    ASSERT_EQ(position.has_value(), c.position.has_value());
    if (!position) continue;
    EXPECT_EQ(position->x, c.position->x);
    EXPECT_EQ(position->y, c.position->y);
    EXPECT_EQ(position->z, c.position->z);
  }
}

TEST(Tailer, EmptyPatternNeverGivesAPosition) {
  auto regex = Regex::compile("");
  ASSERT_TRUE(regex.ok());
  MatchBudget budget(1'000'000);
  EXPECT_EQ(last_position_in(*regex, "X=1 Y=2\n", budget), std::nullopt);
}

TEST(Tailer, SameLogPathComparesComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {R"(C:\Users\p\SCUM.log)", "C:/Users/p/SCUM.log", true},
      {R"(C:\Users\\p\.\SCUM.log)", R"(C:\Users\p\SCUM.log)", true},
      {"/var/log/game/", "/var/log/game", true},
      {"logs/SCUM.log", "./logs//SCUM.log", true},
      {"/var/log/SCUM.log", "var/log/SCUM.log", false},
      {R"(C:\Users\p\scum.log)", R"(C:\Users\p\SCUM.log)", false},
      {"/a/b/../c", "/a/c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_log_path(c.a, c.b), c.same);
  }
}

// The tailer thread sleeps until there is a log to follow; clearing the configuration does not
// wake it, setting one does.
TEST(Tailer, WaitsUntilAConfigurationIsInPlace) {
  auto_pin_configure(std::nullopt);
  auto waiting = std::async(std::launch::async, [] { wait_for_auto_pin_config(); });
  auto_pin_configure(std::nullopt);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  auto_pin_configure(AutoPinConfig{"/var/log/scum.log", kDefaultPattern});
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  wait_for_auto_pin_config();  // a configuration in place: at once
  auto_pin_configure(std::nullopt);
}

// Where auto_pin_configure leaves the place in the file.
TEST(Tailer, ConfigureResetsOnlyWhenTheFileChanges) {
  auto place = [] {
    auto state = lock_auto_pin_state();
    return std::pair{state->offset, state->last_size};
  };
  auto set_place = [] {
    auto state = lock_auto_pin_state();
    state->offset = 40;
    state->last_size = 50;
  };
  const std::pair<std::uint64_t, std::uint64_t> kept{40, 50};
  const std::pair<std::uint64_t, std::uint64_t> reset{0, 0};

  auto_pin_configure(AutoPinConfig{R"(C:\logs\SCUM.log)", kDefaultPattern});
  set_place();
  auto_pin_configure(AutoPinConfig{"C:/logs/SCUM.log", "X=(?P<x>\\d+) Y=(?P<y>\\d+)"});
  EXPECT_EQ(place(), kept);  // another spelling and another pattern: same file
  auto_pin_configure(AutoPinConfig{"C:/logs/Other.log", kDefaultPattern});
  EXPECT_EQ(place(), reset);
  set_place();
  auto_pin_configure(std::nullopt);
  EXPECT_EQ(place(), reset);  // switched off
  set_place();
  auto_pin_configure(std::nullopt);
  EXPECT_EQ(place(), kept);  // absent twice resets nothing
  auto_pin_configure(AutoPinConfig{"C:/logs/Other.log", kDefaultPattern});
  EXPECT_EQ(place(), reset);  // switched on
  auto_pin_configure(std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Passes over real files, on a headless application.

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class TailerPass : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = (dir_ / "SCUM.log").string();
    app_ = std::make_shared<shell::HeadlessApp>(shell::AppConfig{}, nullptr, nullptr);
    auto_pin_configure(std::nullopt);  // every test starts on an unseen file
  }
  void TearDown() override { auto_pin_configure(std::nullopt); }

  void follow(const std::string& path, std::string pattern = kDefaultPattern) {
    auto_pin_configure(AutoPinConfig{path, std::move(pattern)});
  }
  void append(const std::string& bytes) {
    std::ofstream(log_, std::ios::app | std::ios::binary) << bytes;
  }
  void replace(const std::string& bytes) {
    std::ofstream(log_, std::ios::trunc | std::ios::binary) << bytes;
  }

  // One pass; answers the payloads of the "auto-pin-position" events it emitted.
  std::vector<std::string> pass(const std::function<void()>& after_read = {}) {
    app_->clear_emitted();
    auto_pin_pass(
        app_, [this](milliseconds pause) { pauses_.push_back(pause); }, after_read);
    std::vector<std::string> payloads;
    for (const shell::EmittedEvent& event : app_->emitted()) {
      EXPECT_EQ(event.event, "auto-pin-position");
      payloads.push_back(event.payload);
    }
    return payloads;
  }
  std::uint64_t offset() { return lock_auto_pin_state()->offset; }

  using Events = std::vector<std::string>;
  testing_support::ScratchDir scratch_{"varnek-auto-pin"};
  const fs::path dir_ = scratch_.path();
  std::string log_;
  std::shared_ptr<shell::HeadlessApp> app_;
  std::vector<milliseconds> pauses_;
};

TEST_F(TailerPass, FirstSightSkipsWhatIsThereThenReportsTheLastOfNewLines) {
  replace("X=1 Y=1\n");
  follow(log_);
  EXPECT_EQ(pass(), Events{});  // jumps to the end
  EXPECT_EQ(offset(), 8u);
  append("X=1 Y=2\nnoise\nX=3 Y=4\nX=5.5 Y=-6\n");
  EXPECT_EQ(pass(), Events{R"({"x":5.5,"y":-6.0,"z":0.0,"source":"log"})"});
  auto position = *position::lock_last_position();
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->x, 5.5);
  EXPECT_EQ(position->y, -6.0);
  EXPECT_EQ(pass(), Events{});  // nothing new
}

TEST_F(TailerPass, EmptyLogStaysUnseenUntilItHoldsSomething) {
  replace("");
  follow(log_);
  EXPECT_EQ(pass(), Events{});
  append("X=1 Y=1\n");
  EXPECT_EQ(pass(), Events{});  // first sight of a non-empty file: skipped
  append("X=2 Y=2\n");
  EXPECT_EQ(pass(), Events{R"({"x":2.0,"y":2.0,"z":0.0,"source":"log"})"});
}

TEST_F(TailerPass, ShrinkingReplacedAndVanishingFiles) {
  replace("X=1 Y=1\nX=2 Y=2\n");
  follow(log_);
  pass();
  // Truncated and refilled smaller: reading goes on from the new end.
  replace("X=9 Y=9\n");
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(offset(), 8u);
  append("X=3 Y=3\n");
  EXPECT_EQ(pass(), Events{R"({"x":3.0,"y":3.0,"z":0.0,"source":"log"})"});
  // Replaced by a larger file: read on from the old offset, 16.
  replace("X=4 Y=4\nX=5 Y=5\nX=6 Y=6\n");
  EXPECT_EQ(pass(), Events{R"({"x":6.0,"y":6.0,"z":0.0,"source":"log"})"});
  // Gone: passes do nothing and keep the place; back and grown: read on.
  fs::remove(log_);
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(offset(), 24u);
  replace("X=4 Y=4\nX=5 Y=5\nX=6 Y=6\nX=7 Y=7\n");
  EXPECT_EQ(pass(), Events{R"({"x":7.0,"y":7.0,"z":0.0,"source":"log"})"});
}

TEST_F(TailerPass, LinesSplitAtTheReadBoundaryAndInvalidUtf8) {
  replace("");
  append("start\n");
  follow(log_, kXyzPattern);
  pass();
  append("X=1 Y=2 Z=");  // a line being written: read up to where it is
  EXPECT_EQ(pass(), Events{R"({"x":1.0,"y":2.0,"z":0.0,"source":"log"})"});
  append("3\n");
  EXPECT_EQ(pass(), Events{});  // the rest "3" is a line of its own
  append(
      testing_support::read_file(std::string(VARNEK_FIXTURES_DIR) + "/auto_pin/invalid_utf8.log"));
  EXPECT_EQ(pass(), Events{R"({"x":3.0,"y":4.0,"z":0.0,"source":"log"})"});
}

// Lines of noise, bytes long in all, the last one ending in a line feed.
std::string noise(std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) {
    const std::size_t line = std::min<std::size_t>(64, bytes - text.size());
    text.append(line - 1, 'n');
    text += '\n';
  }
  return text;
}

// A pass reads what was appended in reads of at most 16 MiB; a read that fills the limit ends
// at its last line break and the next one starts there, so that no line is cut by the limit
// and the pass still reports once, the last position of all.
TEST_F(TailerPass, AnAppendLargerThanOneReadIsReadWholeAndReportedOnce) {
  constexpr std::size_t kRead = 16 * 1024 * 1024;
  replace("start\n");
  follow(log_);
  pass();
  // "X=12 Y=345" stands across the limit of the first read, after "X=12 Y=3".
  append(noise(kRead - 8) + "X=12 Y=345\n");
  EXPECT_EQ(pass(), Events{R"({"x":12.0,"y":345.0,"z":0.0,"source":"log"})"});
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(offset(), fs::file_size(log_));

  append("X=1 Y=1\n" + noise(kRead) + "X=3 Y=3\n" + noise(100));
  EXPECT_EQ(pass(), Events{R"({"x":3.0,"y":3.0,"z":0.0,"source":"log"})"});
  EXPECT_EQ(offset(), fs::file_size(log_));

  // A line longer than a read has no line break to end at: it is skipped, and reading goes on.
  append(std::string(kRead + 10, 'n') + "\nX=4 Y=4\n");
  EXPECT_EQ(pass(), Events{R"({"x":4.0,"y":4.0,"z":0.0,"source":"log"})"});
  EXPECT_EQ(offset(), fs::file_size(log_));
}

// A line longer than one read is skipped whole: neither what stands in its first read nor its
// rest after the limit is matched, also when its end is written only after the pass.
TEST_F(TailerPass, ALineLongerThanOneReadIsSkippedWhole) {
  constexpr std::size_t kRead = 16 * 1024 * 1024;
  replace("start\n");
  follow(log_);
  pass();
  const std::string inside = "X=12 Y=3 ";
  const std::string head = std::string(kRead / 2, 'n') + inside + std::string(kRead, 'n');
  append(head + "X=5 Y=6 ");
  EXPECT_EQ(pass(), Events{});  // still being written
  append("X=7 Y=8\nX=9 Y=10\n");
  EXPECT_EQ(pass(), Events{R"({"x":9.0,"y":10.0,"z":0.0,"source":"log"})"});
  append(inside + std::string(kRead, 'n') + "X=1 Y=2\nX=13 Y=14\n");
  EXPECT_EQ(pass(), Events{R"({"x":13.0,"y":14.0,"z":0.0,"source":"log"})"});
  EXPECT_EQ(offset(), fs::file_size(log_));
  // Shrunk while inside such a line: the new end starts a line of its own.
  append(std::string(kRead, 'n'));
  EXPECT_EQ(pass(), Events{});
  replace("short\n");
  pass();
  append("X=15 Y=16\n");
  EXPECT_EQ(pass(), Events{R"({"x":15.0,"y":16.0,"z":0.0,"source":"log"})"});
}

// A switch to another log while a pass reads the old one: the pass counts nothing and reports
// nothing, and the new log is followed from its own end.
TEST_F(TailerPass, ASwitchDuringAPassLeavesTheNewLogItsOwnPlace) {
  const std::string other = (dir_ / "Other.log").string();
  std::ofstream(other, std::ios::binary) << noise(1000);
  replace("start\n");
  follow(log_);
  pass();
  append(noise(4000) + "X=1 Y=1\n");
  EXPECT_EQ(pass([&] { follow(other); }), Events{});
  EXPECT_EQ(offset(), 0u);
  EXPECT_EQ(pass(), Events{});  // first sight of the new log
  EXPECT_EQ(offset(), 1000u);
  std::ofstream(other, std::ios::app | std::ios::binary) << "X=2 Y=2\n";
  EXPECT_EQ(pass(), Events{R"({"x":2.0,"y":2.0,"z":0.0,"source":"log"})"});

  // Only the pattern changed during the pass: the bytes are read again with the new pattern.
  std::ofstream(other, std::ios::app | std::ios::binary) << "X=3 Y=3 Z=4\n";
  EXPECT_EQ(pass([&] { follow(other, kXyzPattern); }), Events{});
  EXPECT_EQ(pass(), Events{R"({"x":3.0,"y":3.0,"z":4.0,"source":"log"})"});
  // The same configuration given again is no change.
  std::ofstream(other, std::ios::app | std::ios::binary) << "X=5 Y=5\n";
  EXPECT_EQ(pass([&] { follow(other, kXyzPattern); }),
            Events{R"({"x":5.0,"y":5.0,"z":0.0,"source":"log"})"});
}

// A switch while a pass reads a log larger than one read ends the pass at the read it came in:
// the rest of the old log is not read first, while the new one grows unseen.
TEST_F(TailerPass, ASwitchDuringALongPassEndsItAtOnce) {
  constexpr std::size_t kRead = 16 * 1024 * 1024;
  const std::string other = (dir_ / "Other.log").string();
  std::ofstream(other, std::ios::binary) << "start\n";
  replace("start\n");
  follow(log_);
  pass();
  append(noise(3 * kRead) + "X=1 Y=1\n");
  int reads = 0;
  EXPECT_EQ(pass([&] {
              if (++reads == 1) follow(other);
            }),
            Events{});
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(pass(), Events{});  // first sight of the new log
  std::ofstream(other, std::ios::app | std::ios::binary) << "X=2 Y=2\n";
  EXPECT_EQ(pass(), Events{R"({"x":2.0,"y":2.0,"z":0.0,"source":"log"})"});
}

// A pass shares one match budget among its lines, the newest first: lines that backtrack
// without end before a coordinate line leave it its position, after one they spend what the
// pass may spend and it counts as not matching.
TEST_F(TailerPass, APassSpendsAtMostItsMatchBudget) {
  const std::string pattern = R"(^(?:(a|aa)+$|X=(?P<x>\d+) Y=(?P<y>\d+)))";
  std::string endless;
  for (int i = 0; i < 20; ++i) endless += std::string(40, 'a') + "b\n";
  replace("start\n");
  follow(log_, pattern);
  pass();
  append(endless + "X=2 Y=2\n");
  EXPECT_EQ(pass(), Events{R"({"x":2.0,"y":2.0,"z":0.0,"source":"log"})"});
  append("X=3 Y=3\n" + endless);
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(offset(), fs::file_size(log_));
}

TEST_F(TailerPass, RespellingThePathOrChangingThePatternKeepsThePlace) {
  replace("X=1 Y=1\n");
  std::string backslashed = log_;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  follow(log_);
  pass();
  append("X=2 Y=2\n");
  // Only what has been appended since is read, whichever spelling or pattern now applies.
  std::string respelled = dir_.string() + "//./SCUM.log";
  follow(respelled, kXyzPattern);
  EXPECT_EQ(pass(), Events{R"({"x":2.0,"y":2.0,"z":0.0,"source":"log"})"});
  EXPECT_TRUE(same_log_path(backslashed, respelled));
}

// Coordinates are decimal: a line whose numbers are the names of infinity or NaN is ignored and
// the stored position stays; a decimal too large for a double is an infinity, no position
// either.
TEST_F(TailerPass, OnlyDecimalCoordinatesAreStored) {
  replace("start\n");
  follow(log_, kXyzPattern);
  pass();
  append("X=7 Y=8\n");
  ASSERT_EQ(pass().size(), 1u);
  append("X=inf Y=2\nX=NaN Y=3\nX=4 Y=-Infinity\n");
  EXPECT_EQ(pass(), Events{});
  auto kept = *position::lock_last_position();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->x, 7.0);
  EXPECT_EQ(kept->y, 8.0);

  append("X=1e999 Y=2 Z=NaN\n");
  EXPECT_EQ(pass(), Events{});
  auto position = *position::lock_last_position();
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->x, 7.0);
}

TEST_F(TailerPass, InvalidPatternIsReportedEveryPassAndReadsNothing) {
  replace("X=1 Y=1\n");
  follow(log_, "(?P<x>");
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(pass(), Events{});
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[auto-pin] regex compile failed: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  }
  EXPECT_EQ(lock_auto_pin_state()->last_size, 0u);  // the file was not looked at
  // A good pattern again: the file is seen for the first time now.
  follow(log_, kDefaultPattern);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(offset(), 8u);
}

TEST_F(TailerPass, EmptyPatternMatchesButNeverReports) {
  replace("start\n");
  follow(log_, "");
  pass();
  append("X=1 Y=1\n");
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(offset(), 14u);  // the bytes were consumed all the same
}

TEST_F(TailerPass, IdleWithoutConfigurationAndPausesByVisibility) {
  EXPECT_EQ(pass(), Events{});  // no configuration, no window "main"
  shell::WindowDefinition main;
  main.label = "main";
  main.visible = false;
  ASSERT_TRUE(app_->build_window(main).ok());
  pass();
  ASSERT_TRUE(app_->window("main")->show().ok());
  pass();
  app_->window("main")->fail("is_visible", "gone");
  pass();
  EXPECT_EQ(pauses_, (std::vector<milliseconds>{milliseconds(500), milliseconds(5000),
                                                milliseconds(500), milliseconds(500)}));
}

}  // namespace
}  // namespace varnek::auto_pin
