#include "app/log_file_picker.h"

#include "common/json_write.h"
#include "platform/steam_places.h"
#include "shell/app.h"

namespace varnek::app {

std::optional<std::filesystem::path> log_picker_start_dir(const EnvLookup& env) {
  const std::filesystem::path logs = std::filesystem::path("SCUM") / "Saved" / "Logs";
  if (auto local = platform::game_local_app_data(logs)) return *local / logs;
  if (auto profile = env("USERPROFILE")) return std::filesystem::path(*profile);
  if (auto home = env("HOME")) return std::filesystem::path(*home);
  return std::nullopt;
}

shell::DialogOptions log_picker_options(std::optional<std::filesystem::path> start_dir) {
  shell::DialogOptions options;
  options.filters = {{"Log files", {"log", "txt"}}, {"All files", {"*"}}};
  options.title = "Pick the SCUM log file to tail";
  options.start_dir = std::move(start_dir);
  return options;
}

void pick_log_file(shell::InvokeCall& call) {
  auto picked =
      call.app->dialog().pick_file(log_picker_options(log_picker_start_dir(process_env())));
  if (!picked || !picked->is_local) {
    call.reply.resolve("null");
    return;
  }
  call.reply.resolve(json::JsonWriter().string(picked->value).take());
}

}  // namespace varnek::app
