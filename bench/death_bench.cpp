// The death-screen heuristic on a 1920x1080 capture against its memory floor: one plain read
// pass over the same buffer. The heuristic should stay within 3x of the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <random>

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

}  // namespace
