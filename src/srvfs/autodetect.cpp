#include "srvfs/autodetect.h"

#include <cstdlib>
#include <system_error>

#include "common/utf8.h"

namespace varnek::srvfs {

namespace fs = std::filesystem;

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::vector<fs::path> server_log_dir_candidates(const EnvLookup& env) {
  std::vector<fs::path> roots;
  for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
    auto value = env(variable);
    if (value && utf8_lossy(*value) == *value) {
      roots.push_back(fs::path(*value) / "Steam" / "steamapps" / "common");
    }
  }
  for (char drive : {'C', 'D', 'E', 'F', 'G'}) {
    const std::string d(1, drive);
    for (const char* library : {"\\Steam\\steamapps\\common", "\\SteamLibrary\\steamapps\\common",
                                "\\Games\\Steam\\steamapps\\common"}) {
      roots.emplace_back(d + ":" + library);
    }
  }
  std::vector<fs::path> candidates;
  candidates.reserve(roots.size());
  for (const fs::path& root : roots) {
    candidates.push_back(root / "SCUM Server" / "SCUM" / "Saved" / "SaveFiles" / "Logs");
  }
  return candidates;
}

std::optional<fs::path> autodetect_server_log_dir(const EnvLookup& env) {
  for (const fs::path& candidate : server_log_dir_candidates(env)) {
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    if (!error && fs::exists(status)) return candidate;
  }
  return std::nullopt;
}

}  // namespace varnek::srvfs
