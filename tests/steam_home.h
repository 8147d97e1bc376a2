// A home folder laid out as Steam leaves it on Linux, in a temporary folder of its own: the
// native installation (with ~/.steam/steam linked to it, as Steam makes it), the Flatpak one,
// extra libraries that a libraryfolders.vdf lists, and the game's Proton prefix.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/steam_places_script.h"
#include "test_support.h"

namespace varnek::testing {

class SteamHome {
 public:
  explicit SteamHome(const std::string& name) : root_("varnek-steam-" + name) {
    std::filesystem::create_directories(home());
  }
  ~SteamHome() { platform::headless::set_steam_home(std::nullopt); }

  std::filesystem::path home() const { return root_.path() / "home"; }
  // A folder outside the home, such as a second disk.
  std::filesystem::path elsewhere(const std::string& name) const { return root_.path() / name; }

  // ~/.local/share/Steam, and ~/.steam/steam as the link to it.
  std::filesystem::path native() const {
    std::filesystem::path steam = home() / ".local" / "share" / "Steam";
    std::filesystem::create_directories(steam / "steamapps");
    std::filesystem::create_directories(home() / ".steam");
    if (!std::filesystem::exists(std::filesystem::symlink_status(home() / ".steam" / "steam"))) {
      std::filesystem::create_directory_symlink(steam, home() / ".steam" / "steam");
    }
    return home() / ".steam" / "steam";
  }
  std::filesystem::path flatpak() const {
    std::filesystem::path steam =
        home() / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam";
    std::filesystem::create_directories(steam / "steamapps");
    return steam;
  }
  // An installation's libraryfolders.vdf listing the given folders (which it creates).
  static void list_libraries(const std::filesystem::path& installation,
                             const std::vector<std::filesystem::path>& libraries) {
    std::string text = "\"libraryfolders\"\n{\n";
    int index = 0;
    for (const auto& library : libraries) {
      std::filesystem::create_directories(library / "steamapps");
      text += "\t\"" + std::to_string(index++) + "\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() +
              "\"\n\t}\n";
    }
    text += "}\n";
    std::ofstream(installation / "steamapps" / "libraryfolders.vdf") << text;
  }
  // The game's AppData/Local in the library's Proton prefix.
  static std::filesystem::path proton_local(const std::filesystem::path& library) {
    std::filesystem::path local = library / "steamapps" / "compatdata" / "513710" / "pfx" /
                                  "drive_c" / "users" / "steamuser" / "AppData" / "Local";
    std::filesystem::create_directories(local);
    return local;
  }
  // SCUM Server's log folder in the library.
  static std::filesystem::path server_logs(const std::filesystem::path& library) {
    std::filesystem::path logs =
        library / "steamapps" / "common" / "SCUM Server" / "SCUM" / "Saved" / "SaveFiles" / "Logs";
    std::filesystem::create_directories(logs);
    return logs;
  }
  // Makes the headless platform report this home's Steam places.
  void use() const { platform::headless::set_steam_home(home()); }

 private:
  testing_support::ScratchDir root_;
};

}  // namespace varnek::testing
