#include "bench_table.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace varnek::bench {
namespace {

struct Medians {
  double cpu_ms = 0;
  double real_ms = 0;
};

// Google Benchmark's console report, keeping the median aggregate of every benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Without colours: the report is read by scripts as often as by people.
  MedianReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      if (run.error_occurred) continue;
      const double to_ms = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      medians_[run.run_name.function_name] = {run.GetAdjustedCPUTime() * to_ms,
                                              run.GetAdjustedRealTime() * to_ms};
    }
  }
  const Medians* find(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Medians> medians_;
};

bool given(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  }
  return false;
}

std::string milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g ms", ms);
  return text;
}

}  // namespace

int run_with_table(int argc, char** argv, const std::vector<Measure>& measures) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  if (!given(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!given(argc, argv, "--benchmark_enable_random_interleaving")) {
    args.push_back(interleaving.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  int status = 0;
  for (const Measure& measure : measures) {
    const Medians* now = reporter.find(measure.benchmark);
    const Medians* reference = reporter.find(measure.reference);
    if (now == nullptr || reference == nullptr) {
      std::fprintf(stderr, "%s: no median of %s and %s\n", measure.name.c_str(),
                   measure.benchmark.c_str(), measure.reference.c_str());
      status = 1;
      continue;
    }
    const bool cpu = measure.clock == Clock::Cpu;
    const double now_ms = cpu ? now->cpu_ms : now->real_ms;
    const double reference_ms = cpu ? reference->cpu_ms : reference->real_ms;
    std::printf("TABLE|%s|%s|%s|%.2f×|%s\n", measure.name.c_str(), milliseconds(now_ms).c_str(),
                milliseconds(reference_ms).c_str(), now_ms / reference_ms, measure.goal.c_str());
  }
  std::fflush(stdout);
  return status;
}

}  // namespace varnek::bench
