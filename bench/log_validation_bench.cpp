// validate_log_file runs on the main thread, so its time is how long the windows, the tray and
// the hotkeys wait. The floor is reading and splitting 64 KiB with a pattern that finds its
// first character at once; a pattern that backtracks without end is held to the call's match
// budget.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/log_validation.h"

namespace {

namespace fs = std::filesystem;

// 64 KiB of lines built from one line.
std::string log_of(const std::string& line) {
  std::string text;
  while (text.size() + line.size() <= 65'536) text += line;
  return text;
}

class LogFile {
 public:
  explicit LogFile(const std::string& text)
      : path_(fs::temp_directory_path() /
              ("varnek-validation-bench-" + std::to_string(::getpid()) + ".log")) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~LogFile() { fs::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

void validate(benchmark::State& state, const std::string& line, const std::string& pattern) {
  LogFile file(log_of(line));
  varnek::app::LogValidation answer;
  for (auto _ : state) {
    answer = varnek::app::validate_log(file.path(), pattern);
    benchmark::DoNotOptimize(answer);
  }
  state.counters["lines"] = answer.lines_scanned;
  state.counters["matches"] = answer.matches;
}

void BM_CoordinateLines(benchmark::State& state) {
  validate(state, "LogSCUM: Player position X=-123456.789 Y=654321.012 Z=1234.5\n",
           R"(X=(?P<x>-?\d+(?:\.\d+)?)\s+Y=(?P<y>-?\d+(?:\.\d+)?))");
}
BENCHMARK(BM_CoordinateLines)->Unit(benchmark::kMillisecond);

// Every line backtracks until its limit: without a budget for the whole call this took 30 s.
void BM_BacktrackingWithoutEnd(benchmark::State& state) {
  validate(state, std::string(30, 'a') + "b\n", "(?P<x>(a|aa)+)+$(?P<y>)");
}
BENCHMARK(BM_BacktrackingWithoutEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

// One line of 64 KiB of digits: the repeat before \s is made possessive and eats the run at every
// start position as one pattern item. Counted by item alone this held the call for 21 s.
void BM_DigitsThroughAPossessiveRepeat(benchmark::State& state) {
  validate(state, std::string(65'535, '1') + "\n", R"((?P<x>\d+)\s(?P<y>\d+))");
}
BENCHMARK(BM_DigitsThroughAPossessiveRepeat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
