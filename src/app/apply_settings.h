// Making a settings record take effect: the overlay's click-through and opacity, launch at
// login, the configuration slots of the background threads and the minimap's click-through.
#pragma once

#include <cstdint>

#include "settings/settings.h"
#include "shell/app.h"

namespace varnek::app {

// The layered-window alpha of an opacity: clamped to 0.1..1.0, times 255, rounded half away
// from zero.
std::uint8_t opacity_alpha(double opacity);

// All seven steps, always, in order; every failure is dropped. Called without the Settings
// mutex held.
void apply_settings(const shell::AppHandle& app, const settings::Settings& settings);

}  // namespace varnek::app
