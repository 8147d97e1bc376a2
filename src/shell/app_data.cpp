#include "shell/app_data.h"

#include "platform/paths.h"

namespace varnek::shell {

Result<std::filesystem::path> app_data_dir(const App& app) {
  return app_data_dir(app.config());
}

Result<std::filesystem::path> app_data_dir(const AppConfig& config) {
  Result<std::filesystem::path> base = platform::roaming_data_dir();
  if (!base) return std::move(base).take_error();
  return *base / config.identifier;
}

Result<std::filesystem::path> app_cache_dir(const AppConfig& config) {
  Result<std::filesystem::path> base = platform::user_cache_dir();
  if (!base) return std::move(base).take_error();
  return *base / config.identifier;
}

}  // namespace varnek::shell
