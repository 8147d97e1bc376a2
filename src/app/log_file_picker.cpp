#include "app/log_file_picker.h"

#include <cstdlib>
#include <system_error>

#include "common/json_write.h"
#include "shell/app.h"

namespace varnek::app {

std::optional<std::filesystem::path> log_picker_start_dir(const EnvLookup& env) {
  if (auto local = env("LOCALAPPDATA")) {
    std::filesystem::path logs = std::filesystem::path(*local) / "SCUM" / "Saved" / "Logs";
    std::error_code error;
    if (std::filesystem::exists(logs, error)) return logs;
  }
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
  const EnvLookup env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  auto picked = call.app->dialog().pick_file(log_picker_options(log_picker_start_dir(env)));
  if (!picked || !picked->is_local) {
    call.reply.resolve("null");
    return;
  }
  call.reply.resolve(json::JsonWriter().string(picked->value).take());
}

}  // namespace varnek::app
