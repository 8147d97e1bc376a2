#include "death_detector/detector.h"

#include <cmath>

#include "death_detector/death_events.h"
#include "death_detector/death_heuristic.h"
#include "death_detector/death_state.h"
#include "death_detector/marker_request.h"
#include "position/last_position.h"

namespace varnek::death_detector {

namespace {

using position::LastPosition;
using position::lock_last_position;
using std::chrono::seconds;

constexpr std::chrono::milliseconds kPassInterval{1500};
constexpr seconds kCooldown{30};
constexpr seconds kPositionFreshness{10};

// Whole seconds from then to now, as a clock that never goes back counts them.
seconds whole_seconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration_cast<seconds>(elapsed);
}

bool cooling_down(const DeathDetectorEnv& env) {
  auto state = lock_death_state();
  return state->last_death && whole_seconds(env.now() - *state->last_death) < kCooldown;
}

// A recent position with finite coordinates: a logged number too large for a double is
// stored as an infinity, which names no place on the map.
std::optional<LastPosition> fresh_position(const DeathDetectorEnv& env) {
  std::optional<LastPosition> position = *lock_last_position();
  if (!position || whole_seconds(env.now() - position->at) >= kPositionFreshness) {
    return std::nullopt;
  }
  if (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(position->z)) {
    return std::nullopt;
  }
  return position;
}

}  // namespace

void death_pass(const shell::AppHandle& app, const DeathDetectorEnv& env,
                std::vector<std::uint8_t>& frame_memory) {
  env.sleep(kPassInterval);

  std::optional<DeathDetectorConfig> config = lock_death_state()->config;
  if (!config) {
    frame_memory = {};  // nothing is captured while markers are off
    return;
  }
  if (cooling_down(env)) return;

  Result<capture::GameCapture> frame = env.capture(std::move(frame_memory));
  if (!frame) return;
  const bool death = is_death_screen(frame->image);
  frame_memory = std::move(frame->image.rgba);
  if (!death) return;
  lock_death_state()->last_death = env.now();

  std::optional<LastPosition> position = fresh_position(env);
  if (!position) {
    if (!config->streamer_mode) (void)emit_death_no_coords(app, DeathNoCoords{false});
    return;
  }

  std::optional<std::string> marker_id;
  if (!config->discord_id.empty() && !config->map_id.empty()) {
    marker_id = post_death_marker(*config, app->config().web_base_url, position->x, position->y,
                                  position->z, env.wall_now());
  }
  (void)emit_death_marker_saved(
      app, DeathMarkerSaved{position->x, position->y, position->z, config->map_id,
                            std::move(marker_id), config->streamer_mode});
}

}  // namespace varnek::death_detector
