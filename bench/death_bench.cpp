// The death-screen heuristic on a 1920x1080 capture against the read floor: one pass over the
// same buffer, built and vectorised as the heuristic is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "bench_table.h"
#include "death_detector/death_heuristic.h"
#include "read_floor.h"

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
  for (auto _ : state) {
    std::uint64_t sum = varnek::bench::read_pass(image.rgba.data(), image.rgba.size());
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

}  // namespace

int main(int argc, char** argv) {
  return varnek::bench::run_with_table(
      argc, argv, {{"death heuristic, 1920×1080", "BM_DeathHeuristic", "BM_ReadFloor", "≤ 2×"}});
}
