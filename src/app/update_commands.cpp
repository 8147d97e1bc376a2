#include "app/update_commands.h"

#include "common/json_write.h"
#include "shell/app.h"

namespace varnek::app {
namespace {

UpdateCheckResult run_check(shell::App& app) {
  UpdateCheckResult result;
  result.current_version = app.config().version;
  auto updater = app.updater();
  if (!updater) {
    result.error = "updater unavailable: " + updater.error();
    return result;
  }
  auto found = (*updater)->check();
  if (!found) {
    result.error = "check failed: " + found.error();
    return result;
  }
  if (!found->has_value()) return result;
  result.available = true;
  result.new_version = (*found)->version;
  result.notes = (*found)->notes;
  return result;
}

// Checks, downloads and installs the update that the check finds, then asks for the restart.
Status install_found_update(shell::App& app) {
  auto updater = app.updater();
  if (!updater) return make_error("updater unavailable: " + updater.error());
  auto found = (*updater)->check();
  if (!found) return make_error("check failed: " + found.error());
  if (!found->has_value()) return make_error("no update available");
  auto installed = (*updater)->download_and_install(**found);
  if (!installed) return make_error("install failed: " + installed.error());
  app.restart();
  return {};
}

}  // namespace

std::string update_check_result_json(const UpdateCheckResult& result) {
  json::JsonWriter out;
  out.begin_object();
  out.key("available").boolean(result.available);
  out.key("current_version").string(result.current_version);
  out.key("new_version").optional_string(result.new_version);
  out.key("notes").optional_string(result.notes);
  out.key("error").optional_string(result.error);
  out.end_object();
  return out.take();
}

void check_for_updates(shell::InvokeCall& call) {
  call.reply.resolve(update_check_result_json(run_check(*call.app)));
}

void install_update(shell::InvokeCall& call) {
  // The install is let go before the answer: a page told of a failed install may ask again at
  // once.
  shell::App& app = *call.app;
  Status installed = app.install_update_once([&app] { return install_found_update(app); });
  if (!installed) call.reply.reject(installed.error());
}

}  // namespace varnek::app
