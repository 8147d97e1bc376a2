// Test control of the headless Steam places: the home folder whose Steam installations
// steam_places.h reports, laid out as on Linux. Until a test sets one there is no Steam
// library and no game folder; the real home folder is never looked at.
#pragma once

#include <filesystem>
#include <optional>

namespace varnek::platform::headless {

void set_steam_home(std::optional<std::filesystem::path> home);

}  // namespace varnek::platform::headless
