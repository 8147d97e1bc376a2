// The setup hook: brings the system up on the event loop's first event, once "main" exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "common/result.h"
#include "shell/app.h"

namespace varnek::app {

// Set from 0 to 1 by compare-and-exchange when their thread starts; never reset.
extern std::atomic<std::uint8_t> AUTO_PIN_STARTED;
extern std::atomic<std::uint8_t> RCON_STARTED;
extern std::atomic<std::uint8_t> DEATH_DETECTOR_STARTED;

// Deletes the files of the folder whose extension is exactly "png"; subfolders, other files
// and entries that cannot be read or deleted stay.
void clear_png_files(const std::filesystem::path& folder);

// Every step in its order: the installation audit, the pairing listener, the log tailer, the
// RCON session and the death detector; the screenshot folder; the settings, loaded and
// applied; "main" over the primary monitor; the hotkeys; the tray. Only the tray can fail it (a
// missing default icon or a thread that cannot be started end the process instead).
Status setup_app(const shell::AppHandle& app);

}  // namespace varnek::app
