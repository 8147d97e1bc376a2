#include "srvfs/autodetect.h"

#include <system_error>

#include "platform/steam_places.h"

namespace varnek::srvfs {

namespace fs = std::filesystem;

std::vector<fs::path> server_log_dir_candidates(const std::vector<fs::path>& libraries) {
  std::vector<fs::path> candidates;
  candidates.reserve(libraries.size());
  for (const fs::path& library : libraries) {
    candidates.push_back(library / "steamapps" / "common" / "SCUM Server" / "SCUM" / "Saved" /
                         "SaveFiles" / "Logs");
  }
  return candidates;
}

std::optional<fs::path> autodetect_server_log_dir() {
  for (const fs::path& candidate : server_log_dir_candidates(platform::steam_libraries())) {
    std::error_code error;
    const fs::file_status status = fs::status(candidate, error);
    if (!error && fs::exists(status)) return candidate;
  }
  return std::nullopt;
}

}  // namespace varnek::srvfs
