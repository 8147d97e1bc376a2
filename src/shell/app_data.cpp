#include "shell/app_data.h"

#include "platform/paths.h"

namespace varnek::shell {

Result<std::filesystem::path> app_data_dir(const App& app) {
  Result<std::filesystem::path> base = platform::roaming_data_dir();
  if (!base) return std::move(base).take_error();
  return *base / app.config().identifier;
}

}  // namespace varnek::shell
