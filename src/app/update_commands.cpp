#include "app/update_commands.h"

#include <atomic>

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

// One install per update: both pages may ask for it, and two installs at once would run the
// package twice. The first call holds the install from its check until the restart has been
// asked for; the main loop then ends, so no page asks again before the process is gone.
class InstallUnderWay {
 public:
  InstallUnderWay() : held_(!flag().exchange(true)) {}
  ~InstallUnderWay() {
    if (held_) flag().store(false);
  }
  InstallUnderWay(const InstallUnderWay&) = delete;
  InstallUnderWay& operator=(const InstallUnderWay&) = delete;

  bool held() const { return held_; }

 private:
  static std::atomic<bool>& flag() {
    static std::atomic<bool> under_way{false};
    return under_way;
  }
  bool held_;
};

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
  InstallUnderWay install;
  if (!install.held()) {
    call.reply.reject("an update is already being installed");
    return;
  }
  auto updater = call.app->updater();
  if (!updater) {
    call.reply.reject("updater unavailable: " + updater.error());
    return;
  }
  auto found = (*updater)->check();
  if (!found) {
    call.reply.reject("check failed: " + found.error());
    return;
  }
  if (!found->has_value()) {
    call.reply.reject("no update available");
    return;
  }
  auto installed = (*updater)->download_and_install(**found);
  if (!installed) {
    call.reply.reject("install failed: " + installed.error());
    return;
  }
  call.app->restart();
}

}  // namespace varnek::app
