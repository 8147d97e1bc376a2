#include "common/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace varnek {
namespace {

constexpr const char* kDefaultPattern = R"(X=(?P<x>-?\d+(?:\.\d+)?)\s+Y=(?P<y>-?\d+(?:\.\d+)?))";

TEST(Regex, BothNamedGroupSpellingsCaptureByName) {
  for (const char* pattern : {kDefaultPattern, R"(X=(?<x>-?\d+(?:\.\d+)?)\s+Y=(?<y>-?\d+))"}) {
    SCOPED_TRACE(pattern);
    auto regex = Regex::compile(pattern);
    ASSERT_TRUE(regex.ok()) << regex.error();
    auto match = regex->find("LogPawn: X=100.5 Y=-20 Z=3");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->group("x"), "100.5");
    EXPECT_EQ(match->group("y"), "-20");
    EXPECT_EQ(match->group("z"), std::nullopt);  // no such group
  }
}

TEST(Regex, FirstMatchOnlyAndGroupsThatDidNotTakePart) {
  auto regex = Regex::compile(R"(X=(?P<x>\d+) Y=(?P<y>\d+)(?: Z=(?P<z>\d+))?)");
  ASSERT_TRUE(regex.ok());
  auto match = regex->find("X=1 Y=2 and X=3 Y=4 Z=5");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->group("x"), "1");
  EXPECT_EQ(match->group("z"), std::nullopt);  // optional group left out
  EXPECT_EQ(match->group(std::size_t{0}), "X=1 Y=2");
  EXPECT_FALSE(regex->is_match("nothing here"));
}

TEST(Regex, UnicodeAwareAndCaseSensitive) {
  auto word = Regex::compile(R"(^\w+$)");
  ASSERT_TRUE(word.ok());
  EXPECT_TRUE(word->is_match("Ölüdeniz"));  // \w knows letters beyond ASCII
  auto dot = Regex::compile("^.$");
  ASSERT_TRUE(dot.ok());
  EXPECT_TRUE(dot->is_match("\xEF\xBF\xBD"));  // one character, not three bytes
  auto upper = Regex::compile("SCUM");
  ASSERT_TRUE(upper.ok());
  EXPECT_FALSE(upper->is_match("scum"));
}

TEST(Regex, CompileErrorsCarryTheEngineMessage) {
  struct Case {
    const char* pattern;
    const char* fragment;
  };
  for (const Case& c : {Case{"(", "missing closing parenthesis"}, Case{"x{2,1}", "out of order"},
                        Case{"(?P<x>a)(?P<x>b)", "same name"}, Case{"a\\C", "\\C"}}) {
    SCOPED_TRACE(c.pattern);
    auto regex = Regex::compile(c.pattern);
    ASSERT_FALSE(regex.ok());
    EXPECT_NE(regex.error().find(c.fragment), std::string::npos) << regex.error();
    EXPECT_NE(regex.error().find(" at offset "), std::string::npos);
  }
}

TEST(Regex, EmptyPatternMatchesEverythingWithoutGroups) {
  auto regex = Regex::compile("");
  ASSERT_TRUE(regex.ok());
  auto match = regex->find("");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->group("x"), std::nullopt);
  EXPECT_TRUE(regex->is_match("anything"));
}

// A catastrophic pattern gives up at its limit and the subject counts as not matching, instead
// of running for an astronomically long time.
TEST(Regex, BacktrackingBeyondTheLimitIsNoMatch) {
  auto regex = Regex::compile("^(a+)+$");
  ASSERT_TRUE(regex.ok());
  std::string subject(40, 'a');
  EXPECT_TRUE(regex->is_match(subject));
  subject.push_back('!');
  EXPECT_FALSE(regex->is_match(subject));
  auto nested = Regex::compile("(x+x+)+y");
  ASSERT_TRUE(nested.ok());
  EXPECT_FALSE(nested->is_match(std::string(5000, 'x')));
}

// The limit bounds a search as a whole, not each start position: a pattern that backtracks a
// while at every position of a long subject gives up before a match at its end.
TEST(Regex, TheLimitCoversAllStartPositionsOfASearch) {
  auto regex = Regex::compile("(a|aa)+!!");
  ASSERT_TRUE(regex.ok());
  EXPECT_TRUE(regex->is_match("aaaa!!"));
  EXPECT_FALSE(regex->is_match(std::string(25, 'a') + "!aa!!"));
}

// A repeat that the engine makes possessive eats a run of digits as one pattern item; the
// characters it consumes count too, so a search that runs the same long run at every start
// position gives up as backtracking does, and a first attempt over the run still matches.
TEST(Regex, CharactersConsumedAtOnceCountTowardsTheLimit) {
  auto regex = Regex::compile(R"((?P<x>\d+)\s(?P<y>\d+))");
  ASSERT_TRUE(regex.ok());
  const std::string run(2000, '1');
  const std::string whole_run = run + " 2";  // the match's views point into it
  auto first = regex->find(whole_run);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->group("x"), run);
  EXPECT_FALSE(regex->is_match(run + "x 1 2"));
  EXPECT_TRUE(regex->is_match(std::string(20, '1') + "x 1 2"));
  auto backreference = Regex::compile(R"((\d+)x\1y)");
  ASSERT_TRUE(backreference.ok());
  EXPECT_TRUE(backreference->is_match(run + "x" + run + "y"));
  EXPECT_FALSE(backreference->is_match(run + "x" + run + run + "x1y"));
}

// A budget is shared by the searches charged to it: a search that backtracks for a while is
// still decided while the budget pays for it, one that backtracks without end spends what is
// left, and after that not even a trivial search matches.
TEST(Regex, SearchesChargedToABudgetStopMatchingOnceItIsSpent) {
  auto regex = Regex::compile(R"(^(?:(a|aa)+|X=(?P<x>\d+))$)");
  ASSERT_TRUE(regex.ok());
  const std::string costly = std::string(20, 'a') + "b";   // past the first limit, not the last
  const std::string endless = std::string(40, 'a') + "b";  // beyond any limit
  MatchBudget budget(3'000'000);
  EXPECT_FALSE(regex->find(costly, budget).has_value());
  auto first = regex->find("X=1", budget);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->group("x"), "1");
  EXPECT_FALSE(regex->find(endless, budget).has_value());
  EXPECT_FALSE(budget.spent());
  EXPECT_FALSE(regex->find(endless, budget).has_value());
  EXPECT_TRUE(budget.spent());
  EXPECT_FALSE(regex->find("X=1", budget).has_value());
  // Without a budget each search has its own limit.
  EXPECT_TRUE(regex->is_match("X=1"));
}

TEST(Regex, InvalidUtf8SubjectDoesNotFailTheMatch) {
  auto regex = Regex::compile(R"(Y=(?P<y>\d+))");
  ASSERT_TRUE(regex.ok());
  auto match = regex->find("\xC3\x28 Y=7");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->group("y"), "7");
}

TEST(Regex, CopiesShareTheCompiledCode) {
  std::optional<Regex> copy;
  {
    auto regex = Regex::compile(R"((?P<n>\d+))");
    ASSERT_TRUE(regex.ok());
    copy = *regex;
  }
  auto match = copy->find("id 42");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->group("n"), "42");
}

}  // namespace
}  // namespace varnek
