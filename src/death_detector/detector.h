// The passes of the death-detector thread, with the clocks, the pause and the capture it uses,
// so that a pass can be driven on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/game_capture.h"
#include "common/result.h"
#include "shell/app.h"

namespace varnek::death_detector {

struct DeathDetectorEnv {
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;       // monotonic
  std::function<std::chrono::system_clock::time_point()> wall_now;  // for the marker's name
  // The game window, no fallback, its pixels written into the memory given (the last frame's).
  std::function<Result<capture::GameCapture>(std::vector<std::uint8_t>)> capture;
};

// The real clocks, the real pause and capture_scum_window with the monitor fallback off.
DeathDetectorEnv system_death_detector_env();

// One pass: the pause, then the checks, the capture, the heuristic and on a death the marker.
// frame_memory holds the memory of the last pass's frame, handed to the next capture: a capture
// every 1.5 s then needs no new memory.
void death_pass(const shell::AppHandle& app, const DeathDetectorEnv& env,
                std::vector<std::uint8_t>& frame_memory);

}  // namespace varnek::death_detector
