#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "platform/read_file.h"
#include "platform/steam_places.h"

namespace varnek::platform {

namespace fs = std::filesystem;

namespace {

// libraryfolders.vdf holds a few entries; anything far larger is not one.
constexpr std::size_t kMaxVdfBytes = 1 << 20;

std::optional<std::string> read_small_file(const fs::path& path) {
  Result<std::string> text = read_file(path, kMaxVdfBytes);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// Adds an existing library folder unless another spelling of it (a link, "..") is already in.
class Libraries {
 public:
  void add(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;
    fs::path resolved = fs::canonical(folder, error);
    if (error) resolved = folder.lexically_normal();
    if (std::find(resolved_.begin(), resolved_.end(), resolved) != resolved_.end()) return;
    resolved_.push_back(std::move(resolved));
    folders_.push_back(folder);
  }
  const std::vector<fs::path>& folders() const { return folders_; }

 private:
  std::vector<fs::path> folders_;
  std::vector<fs::path> resolved_;
};

}  // namespace

std::vector<fs::path> steam_libraries_under(const fs::path& home) {
  Libraries libraries;
  libraries.add(home / ".steam" / "steam");
  libraries.add(home / ".local" / "share" / "Steam");
  libraries.add(home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam");
  const std::vector<fs::path> installations = libraries.folders();
  for (const fs::path& installation : installations) {
    auto text = read_small_file(installation / "steamapps" / "libraryfolders.vdf");
    if (!text) continue;
    for (const fs::path& folder : library_folders_in_vdf(*text)) libraries.add(folder);
  }
  return libraries.folders();
}

std::optional<fs::path> proton_local_app_data(const std::vector<fs::path>& libraries,
                                              const fs::path& inside) {
  for (const fs::path& library : libraries) {
    fs::path local = library / "steamapps" / "compatdata" / "513710" / "pfx" / "drive_c" / "users" /
                     "steamuser" / "AppData" / "Local";
    std::error_code error;
    if (!fs::is_directory(local, error)) continue;
    if (inside.empty() || fs::exists(local / inside, error)) return local;
  }
  return std::nullopt;
}

}  // namespace varnek::platform
