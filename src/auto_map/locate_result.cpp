#include "auto_map/locate_job.h"
#include "common/json_write.h"

namespace varnek::auto_map {

std::string locate_result_json(const LocateResult& result) {
  json::JsonWriter out;
  out.begin_object();
  out.key("success").boolean(result.success);
  out.key("x").optional_number(result.x);
  out.key("y").optional_number(result.y);
  out.key("coords_text").optional_string(result.coords_text);
  out.key("message").string(result.message);
  out.key("nonce").unsigned_integer(result.nonce);
  out.end_object();
  return out.take();
}

Status emit_locate_result(const shell::AppHandle& app, const LocateResult& result) {
  return app->emit("locate-result", locate_result_json(result));
}

}  // namespace varnek::auto_map
