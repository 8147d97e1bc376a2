// Reading a 1920×1080 window's area off the screen, with MIT-SHM and through the connection,
// beside one memcpy of the same number of bytes: the floor no capture goes below. The whole
// monitor capture adds what every call pays on top (its own connection, the RandR query).
// Needs an X server; on a machine without a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/x11_capture_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/linux/x11_grab.h"
#include "platform/screen_capture.h"

namespace {

namespace x11 = varnek::platform::x11;

constexpr x11::Area kWindowArea{0, 0, 1920, 1080};
constexpr std::int64_t kBytes = 1920 * 1080 * 4;
constexpr const char* kNoServer =
    "needs an X server: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"";

void grab(benchmark::State& state, x11::GrabMethod method) {
  auto connection = x11::Connection::open();
  if (!connection) {
    state.SkipWithError(kNoServer);
    return;
  }
  for (auto _ : state) {
    auto image = x11::grab_area(*connection, kWindowArea, method);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image->rgba.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_CaptureSharedMemory(benchmark::State& state) {
  grab(state, x11::GrabMethod::SharedMemory);
}
BENCHMARK(BM_CaptureSharedMemory)->Unit(benchmark::kMillisecond);

void BM_CaptureThroughConnection(benchmark::State& state) {
  grab(state, x11::GrabMethod::Connection);
}
BENCHMARK(BM_CaptureThroughConnection)->Unit(benchmark::kMillisecond);

void BM_CaptureMonitor(benchmark::State& state) {
  auto monitors = varnek::platform::list_monitors();
  if (!monitors || monitors->empty()) {
    state.SkipWithError(kNoServer);
    return;
  }
  for (auto _ : state) {
    auto image = varnek::platform::capture_monitor(monitors->front().handle);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image->rgba.data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CaptureMonitor)->Unit(benchmark::kMillisecond);

void BM_MemcpyFloor(benchmark::State& state) {
  std::vector<std::uint8_t> from(kBytes, 7);
  std::vector<std::uint8_t> to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond);

}  // namespace
