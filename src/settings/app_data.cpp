#include "settings/app_data.h"

#include "platform/paths.h"

namespace varnek::app {

Result<std::filesystem::path> app_data_dir(const shell::App& app) {
  Result<std::filesystem::path> base = platform::roaming_data_dir();
  if (!base) return std::move(base).take_error();
  return *base / app.config().identifier;
}

}  // namespace varnek::app
