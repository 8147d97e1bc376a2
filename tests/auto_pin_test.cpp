#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "auto_pin/auto_pin.h"
#include "auto_pin/auto_pin_state.h"
#include "auto_pin/log_text.h"
#include "auto_pin/tailer.h"
#include "common/utf8.h"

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
      {"100.5", 100.5}, {"-20", -20.0},      {"+7", 7.0},          {"1e3", 1000.0},
      {"2.5E-1", 0.25}, {".5", 0.5},         {"5.", 5.0},          {"-0", -0.0},
      {"inf", inf},     {"-Infinity", -inf}, {"1e999", inf},       {"-1e999", -inf},
      {"1e-999", 0.0},  {"", std::nullopt},  {".", std::nullopt},  {"abc", std::nullopt},
      {"1,5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
      {"1e", std::nullopt},  {"e5", std::nullopt}, {"--1", std::nullopt}, {"infinit", std::nullopt},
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
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a" + r + "b");
  EXPECT_EQ(utf8_lossy("\xE2\x9C"), r);              // a cut sequence is one replacement
  EXPECT_EQ(utf8_lossy("\xE2\x9C" "A"), r + "A");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), r + r + r);  // surrogates are not UTF-8
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), r + r);          // overlong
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
      {"X=1 Y=2 Z=high\n", LogPosition{1, 2, 0}},            // a bad z is 0
      {"X=1 Y=2 Z=3 X=7 Y=8\n", LogPosition{1, 2, 3}},       // the first match of a line
      {"noise\nX=a Y=b\n", std::nullopt},
      {"X=1\r\nY=2\r\n", std::nullopt},  // a pattern never spans lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<LogPosition> position = last_position_in(*regex, c.text);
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
  EXPECT_EQ(last_position_in(*regex, "X=1 Y=2\n"), std::nullopt);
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

}  // namespace
}  // namespace varnek::auto_pin
