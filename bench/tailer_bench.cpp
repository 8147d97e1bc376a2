// What one pass of the game-log tailer can cost in matching: the pass shares one match budget
// among its lines, so a pattern that backtracks without end, or a line that makes every search
// run through it, holds the tailer thread for a bounded time. The floor is the default pattern
// on ordinary coordinate lines, where the last line decides.
#include <benchmark/benchmark.h>

#include <string>

#include "auto_pin/tailer.h"
#include "common/regex.h"

namespace {

constexpr std::uint64_t kPassBudget = 10'000'000;  // the tailer's budget for one pass

void last_position(benchmark::State& state, const std::string& text, const char* pattern) {
  auto regex = varnek::Regex::compile(pattern);
  if (!regex) {
    state.SkipWithError(regex.error().c_str());
    return;
  }
  for (auto _ : state) {
    varnek::MatchBudget budget(kPassBudget);
    benchmark::DoNotOptimize(varnek::auto_pin::last_position_in(*regex, text, budget));
  }
}

std::string lines_of(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

void BM_CoordinateLines(benchmark::State& state) {
  last_position(state,
                lines_of("LogSCUM: Player position X=-123456.789 Y=654321.012 Z=1234.5\n", 1000),
                R"(X=(?P<x>-?\d+(?:\.\d+)?)\s+Y=(?P<y>-?\d+(?:\.\d+)?))");
}
BENCHMARK(BM_CoordinateLines)->Unit(benchmark::kMillisecond);

// The worst line: 300,000 digits, the repeat before \s made possessive. Counted by pattern item
// alone a search over it took 190 s.
void BM_WorstLine(benchmark::State& state) {
  last_position(state, std::string(300'000, '1') + "\n", R"((?P<x>\d+)\s(?P<y>\d+))");
}
BENCHMARK(BM_WorstLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst pass: 1,000 lines that each backtrack without end (16-21 s without a pass budget).
void BM_WorstPass(benchmark::State& state) {
  last_position(state, lines_of(std::string(30, 'a') + "b\n", 1000), "(?P<x>(a|aa)+)+$(?P<y>)");
}
BENCHMARK(BM_WorstPass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
