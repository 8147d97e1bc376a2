// The death detector's events: "death-no-coords" and "death-marker-saved".
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app.h"

namespace varnek::death_detector {

inline constexpr const char* kDeathNoCoordsEvent = "death-no-coords";
inline constexpr const char* kDeathMarkerSavedEvent = "death-marker-saved";

struct DeathNoCoords {
  bool streamer_mode = false;
};

struct DeathMarkerSaved {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::string map_id;
  std::optional<std::string> marker_id;
  bool streamer_mode = false;
};

std::string to_json(const DeathNoCoords& payload);
std::string to_json(const DeathMarkerSaved& payload);

Status emit_death_no_coords(const shell::AppHandle& app, const DeathNoCoords& payload);
Status emit_death_marker_saved(const shell::AppHandle& app, const DeathMarkerSaved& payload);

}  // namespace varnek::death_detector
