// The locate job: open the in-game map, read the player's position off it, close the map, copy
// the coordinates to the clipboard and tell the pages through "locate-result".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/app.h"

namespace varnek::auto_map {

struct LocateResult {
  bool success = false;
  std::optional<double> x;  // world units, not divided
  std::optional<double> y;
  std::optional<std::string> coords_text;
  std::string message;
  std::uint64_t nonce = 0;  // the hotkey press time, ms since the Unix epoch
};

std::string locate_result_json(const LocateResult& result);
Status emit_locate_result(const shell::AppHandle& app, const LocateResult& result);

// "X=-1428.00 Y=6192.00" for (-142800, 619200)
std::string coords_text(double x, double y);

using Pause = std::function<void(std::chrono::milliseconds)>;

// Runs one job on the calling thread; nonce is the press time. The waits between the key
// messages and around the capture go through `pause`.
void locate_job(shell::AppHandle app, std::uint64_t nonce, const Pause& pause);
// The same with the real sleeps: the body of the locate thread.
void locate_job(shell::AppHandle app, std::uint64_t nonce);

}  // namespace varnek::auto_map
