#include "death_detector/death_events.h"

#include "common/json_write.h"

namespace varnek::death_detector {

std::string to_json(const DeathNoCoords& payload) {
  json::JsonWriter out;
  out.begin_object();
  out.key("streamer_mode").boolean(payload.streamer_mode);
  out.end_object();
  return out.take();
}

std::string to_json(const DeathMarkerSaved& payload) {
  json::JsonWriter out;
  out.begin_object();
  out.key("x").number(payload.x);
  out.key("y").number(payload.y);
  out.key("z").number(payload.z);
  out.key("map_id").string(payload.map_id);
  out.key("marker_id").optional_string(payload.marker_id);
  out.key("streamer_mode").boolean(payload.streamer_mode);
  out.end_object();
  return out.take();
}

Status emit_death_no_coords(const shell::AppHandle& app, const DeathNoCoords& payload) {
  return app->emit(kDeathNoCoordsEvent, to_json(payload));
}

Status emit_death_marker_saved(const shell::AppHandle& app, const DeathMarkerSaved& payload) {
  return app->emit(kDeathMarkerSavedEvent, to_json(payload));
}

}  // namespace varnek::death_detector
