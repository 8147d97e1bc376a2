// The marker search on a full-HD capture of the open map, against the read floor: one pass over
// the same buffer, built and vectorised as the search is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench_table.h"
#include "capture/marker.h"
#include "read_floor.h"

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

void BM_ReadFloor(benchmark::State& state) {
  const RgbaImage& image = capture();
  for (auto _ : state) {
    std::uint64_t sum = varnek::bench::read_pass(image.rgba.data(), image.rgba.size());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.rgba.size()));
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return varnek::bench::run_with_table(
      argc, argv, {{"marker search, 1920×1080", "BM_MarkerSearch", "BM_ReadFloor", "≤ 3×"}});
}
