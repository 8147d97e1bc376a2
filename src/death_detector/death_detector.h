// The death detector: watches the game window for the death screen and posts death markers.
#pragma once

#include "settings/settings.h"
#include "shell/app.h"

namespace varnek::death_detector {

// Derives the configuration from the settings (present while death markers are enabled) and
// stores it in DEATH_STATE; a running cooldown is kept.
void death_configure(const settings::Settings& settings);

// The detector thread's body; returns once the program ends.
void death_detector_thread(shell::AppHandle app);

}  // namespace varnek::death_detector
