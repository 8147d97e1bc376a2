// Where Steam keeps its libraries, and where the game keeps its own per-user files.
//
// On Windows these are the Steam folder under Program Files, the usual library folders on the
// drives and LOCALAPPDATA. On Linux they map to:
//   Steam libraries            ~/.steam/steam, ~/.local/share/Steam, the Flatpak Steam
//                              ~/.var/app/com.valvesoftware.Steam/.local/share/Steam, then
//                              every library that their steamapps/libraryfolders.vdf lists
//   the game's LOCALAPPDATA    AppData/Local in the game's Proton prefix,
//                              steamapps/compatdata/513710/pfx/drive_c/users/steamuser, in the
//                              first library that has one (513710 is SCUM's Steam app id)
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace varnek::platform {

// The Steam library folders (each holding a steamapps folder) that exist, in the order above,
// each once however many spellings lead to it.
std::vector<std::filesystem::path> steam_libraries();

// The folder that the game knows as LOCALAPPDATA, or nothing when there is none. With inside
// given, only such a folder that holds it (a file or a folder by that relative path) counts:
// a prefix left over from an earlier installation may lack what a later one has.
std::optional<std::filesystem::path> game_local_app_data(const std::filesystem::path& inside = {});

// The Linux layout behind both, shared by the backends: the libraries of the Steam
// installations under home, and the game's AppData/Local in the first of libraries whose
// Proton prefix has one (holding inside, when given).
std::vector<std::filesystem::path> steam_libraries_under(const std::filesystem::path& home);
std::optional<std::filesystem::path> proton_local_app_data(
    const std::vector<std::filesystem::path>& libraries, const std::filesystem::path& inside = {});

// The absolute library paths that the text of a libraryfolders.vdf lists, in its order. Both
// forms are read: a "path" in each numbered entry, and the older numbered paths. A text that
// is not well-formed lists nothing.
std::vector<std::filesystem::path> library_folders_in_vdf(std::string_view text);

}  // namespace varnek::platform
