// The end of every benchmark program: one TABLE line per measure, the median of the repetitions
// of one run against the median of its reference measured in the same run,
//   TABLE|<measure>|<now>|<reference, same run>|<ratio>|<goal>
// from which the table of all measures is put together.
#pragma once

#include <string>
#include <vector>

namespace varnek::bench {

enum class Clock {
  Cpu,   // work done by this process alone: loops over memory
  Real,  // wall time: the work includes another process (the X server)
};

struct Measure {
  std::string name;       // as the table names it
  std::string benchmark;  // the function name of the benchmark measured
  std::string reference;  // the function name of its reference
  std::string goal;       // e.g. "≤ 3×"
  Clock clock = Clock::Cpu;
};

// Runs the benchmarks chosen on the command line, by default as 15 repetitions in random order
// (so that a loaded machine slows both sides alike), prints Google Benchmark's report and then
// the TABLE lines. Returns the exit status: 1 when a measure has no median (a benchmark failed
// or was not run).
int run_with_table(int argc, char** argv, const std::vector<Measure>& measures);

}  // namespace varnek::bench
