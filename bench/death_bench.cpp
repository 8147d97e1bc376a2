// The death-screen heuristic on 1920x1080 captures against the read floor: one pass over the
// same buffer, built and vectorised as the heuristic is. Two frames: noise, which the heuristic
// rules out part way down, and a death screen (just over 55 % dark, a red title), which it reads
// to the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench_table.h"
#include "death_detector/death_heuristic.h"
#include "read_floor.h"

namespace {

using varnek::platform::RgbaImage;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

const RgbaImage& noise() {
  static const RgbaImage image = [] {
    RgbaImage frame{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4)};
    std::mt19937 random(7);
    for (auto& byte : frame.rgba) byte = static_cast<std::uint8_t>(random());
    return frame;
  }();
  return image;
}

// Dark noise over 56 % of the pixels, spread evenly, lighter noise elsewhere, and a red band in
// the top quarter.
const RgbaImage& death_screen() {
  static const RgbaImage image = [] {
    RgbaImage frame{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4)};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> dark(0, 40);
    std::uniform_int_distribution<int> light(120, 255);
    std::bernoulli_distribution is_dark(0.56);
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
      auto& level = is_dark(random) ? dark : light;
      for (int c = 0; c < 3; ++c) frame.rgba[i + c] = static_cast<std::uint8_t>(level(random));
      frame.rgba[i + 3] = 255;
    }
    for (std::size_t y = 100; y < 140; ++y) {
      for (std::size_t x = 700; x < 1200; x += 5) {
        std::uint8_t* p = frame.rgba.data() + (y * kWidth + x) * 4;
        p[0] = 230;
        p[1] = 20;
        p[2] = 20;
      }
    }
    return frame;
  }();
  return image;
}

void BM_ReadFloor(benchmark::State& state) {
  const RgbaImage& image = noise();
  for (auto _ : state) {
    std::uint64_t sum = varnek::bench::read_pass(image.rgba.data(), image.rgba.size());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.rgba.size()));
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMicrosecond);

void heuristic(benchmark::State& state, const RgbaImage& image, bool death) {
  for (auto _ : state) {
    bool seen = varnek::death_detector::is_death_screen(image);
    if (seen != death) state.SkipWithError("the frame was judged wrongly");
    benchmark::DoNotOptimize(seen);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.rgba.size()));
}

void BM_DeathHeuristic(benchmark::State& state) {
  heuristic(state, noise(), false);
}
BENCHMARK(BM_DeathHeuristic)->Unit(benchmark::kMicrosecond);

void BM_DeathHeuristicOnDeathScreen(benchmark::State& state) {
  heuristic(state, death_screen(), true);
}
BENCHMARK(BM_DeathHeuristicOnDeathScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return varnek::bench::run_with_table(
      argc, argv,
      {{"death heuristic, 1920×1080", "BM_DeathHeuristic", "BM_ReadFloor", "≤ 2×"},
       {"death heuristic, 1920×1080 death screen (read to the end)",
        "BM_DeathHeuristicOnDeathScreen", "BM_ReadFloor", "≤ 2×"}});
}
