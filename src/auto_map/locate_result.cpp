#include "auto_map/locate_job.h"
#include "common/json_write.h"

namespace varnek::auto_map {

std::string locate_result_json(const LocateResult& result) {
  json::JsonWriter out;
  out.begin_object();
  out.key("success").boolean(result.success);
  out.key("x");
  result.x ? out.number(*result.x) : out.null();
  out.key("y");
  result.y ? out.number(*result.y) : out.null();
  out.key("coords_text");
  result.coords_text ? out.string(*result.coords_text) : out.null();
  out.key("message").string(result.message);
  out.key("nonce").unsigned_integer(result.nonce);
  out.end_object();
  return out.take();
}

Status emit_locate_result(const shell::AppHandle& app, const LocateResult& result) {
  return app->emit("locate-result", locate_result_json(result));
}

}  // namespace varnek::auto_map
