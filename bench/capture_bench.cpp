// The marker search on a full-HD capture of the open map, against the memory floor: one plain
// read pass over the same buffer. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "capture/marker.h"

namespace {

using varnek::platform::RgbaImage;

// A map-like capture: muted terrain with noise, some reddish but not marker-red detail, and the
// marker near the centre.
RgbaImage map_capture() {
  RgbaImage image{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u)};
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(0, 60);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = static_cast<std::uint8_t>(80 + noise(random));
    image.rgba[i + 1] = static_cast<std::uint8_t>(90 + noise(random));
    image.rgba[i + 2] = static_cast<std::uint8_t>(70 + noise(random));
    image.rgba[i + 3] = 255;
  }
  for (int row = 530; row < 550; ++row) {
    for (int column = 950; column < 970; ++column) {
      const std::size_t at = (static_cast<std::size_t>(row) * 1920 + column) * 4;
      image.rgba[at] = 235;
      image.rgba[at + 1] = 25;
      image.rgba[at + 2] = 25;
    }
  }
  return image;
}

const RgbaImage& capture() {
  static const RgbaImage image = map_capture();
  return image;
}

void BM_MarkerSearch(benchmark::State& state) {
  const RgbaImage& image = capture();
  for (auto _ : state) {
    auto locate = varnek::capture::locate_marker(image);
    benchmark::DoNotOptimize(locate);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.rgba.size()));
}
BENCHMARK(BM_MarkerSearch)->Unit(benchmark::kMillisecond);

// The floor: every byte of the capture read once, eight at a time.
void BM_MemoryFloor(benchmark::State& state) {
  const RgbaImage& image = capture();
  const std::size_t words = image.rgba.size() / 8;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < words; ++i) {
      std::uint64_t word;
      std::memcpy(&word, image.rgba.data() + i * 8, 8);
      sum += word;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.rgba.size()));
}
BENCHMARK(BM_MemoryFloor)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto search = times_.find("BM_MarkerSearch");
    const auto floor = times_.find("BM_MemoryFloor");
    if (search == times_.end() || floor == times_.end() || floor->second <= 0) return;
    std::printf("1920x1080 RGBA: marker search %.3f ms, memory floor %.3f ms, ratio %.2fx\n",
                search->second, floor->second, search->second / floor->second);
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
  return 0;
}
