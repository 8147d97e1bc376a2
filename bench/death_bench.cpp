// The death-screen heuristic on a 1920x1080 capture against its memory floor: one plain read
// pass over the same buffer. The heuristic should stay within 3x of the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>

#include "death_detector/death_heuristic.h"

namespace {

using varnek::platform::RgbaImage;

const RgbaImage& capture() {
  static const RgbaImage image = [] {
    RgbaImage frame;
    frame.width = 1920;
    frame.height = 1080;
    frame.rgba.resize(std::size_t{frame.width} * frame.height * 4);
    std::mt19937 random(7);
    for (auto& byte : frame.rgba) byte = static_cast<std::uint8_t>(random());
    return frame;
  }();
  return image;
}

void BM_ReadFloor(benchmark::State& state) {
  const RgbaImage& image = capture();
  const auto* words = reinterpret_cast<const std::uint64_t*>(image.rgba.data());
  const std::size_t count = image.rgba.size() / sizeof(std::uint64_t);
  for (auto _ : state) {
    std::uint64_t sum = std::accumulate(words, words + count, std::uint64_t{0});
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.rgba.size()));
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMicrosecond);

void BM_DeathHeuristic(benchmark::State& state) {
  const RgbaImage& image = capture();
  for (auto _ : state) {
    bool death = varnek::death_detector::is_death_screen(image);
    benchmark::DoNotOptimize(death);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.rgba.size()));
}
BENCHMARK(BM_DeathHeuristic)->Unit(benchmark::kMicrosecond);

// The console report, keeping each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  double time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double floor = reporter.time("BM_ReadFloor");
  double heuristic = reporter.time("BM_DeathHeuristic");
  if (floor > 0.0 && heuristic > 0.0) {
    std::printf(
        "1920x1080 RGBA: heuristic %.1f us, read floor %.1f us, ratio %.2fx (target <= 3x)\n",
        heuristic, floor, heuristic / floor);
  }
  return 0;
}
