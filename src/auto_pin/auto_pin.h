// The game-log tailer: follows the game client's log and reports the newest coordinate line.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"

namespace varnek::auto_pin {

// What the tailer follows; apply_settings derives it from the settings.
struct AutoPinConfig {
  std::string log_path;
  std::string pattern;  // named groups x, y and optionally z
};

// Replaces the configuration; a different file (or switching on or off) restarts at its end.
void auto_pin_configure(std::optional<AutoPinConfig> config);

// The tailer thread's body; returns once the program ends.
void auto_pin_thread(shell::AppHandle app);

}  // namespace varnek::auto_pin
