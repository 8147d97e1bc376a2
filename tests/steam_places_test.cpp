// Where Steam lives on Linux: libraryfolders.vdf as Steam writes it (and damaged), and the
// libraries and the game's Proton prefix found under a home laid out as Steam leaves it.
#include "platform/steam_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "steam_home.h"
#include "test_support.h"

namespace varnek::platform {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

std::string fixture(const char* name) {
  return testing_support::read_file(fs::path(VARNEK_FIXTURES_DIR) / "platform" / name);
}

TEST(LibraryFoldersVdf, ListsTheAbsolutePathsOfBothForms) {
  // Escapes are read; a relative path, or a Windows one, names no library here.
  EXPECT_EQ(library_folders_in_vdf(fixture("libraryfolders.vdf")),
            (Paths{"/home/player/.local/share/Steam", "/mnt/games/Steam\\Library"}));
  EXPECT_EQ(library_folders_in_vdf(fixture("libraryfolders_old.vdf")),
            (Paths{"/media/old/SteamLibrary"}));
}

// Steam may write the file with a UTF-8 byte-order mark in front.
TEST(LibraryFoldersVdf, AByteOrderMarkIsSkipped) {
  EXPECT_EQ(library_folders_in_vdf("\xEF\xBB\xBF" + fixture("libraryfolders.vdf")),
            (Paths{"/home/player/.local/share/Steam", "/mnt/games/Steam\\Library"}));
}

TEST(LibraryFoldersVdf, ADamagedFileListsNothing) {
  std::string deep = "\"libraryfolders\" {";
  for (int i = 0; i < 100'000; ++i) deep += " \"k\" {";
  const std::string cases[] = {
      fixture("libraryfolders_unterminated.vdf"),
      fixture("libraryfolders_unclosed.vdf"),
      deep,
      "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } } }",
      "\"libraryfolders\" { \"0\" }",
      "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } [$WIN32",
      "",
      std::string("\x00\xFF\x7B\"", 4),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(library_folders_in_vdf(text), Paths{});
  }
  // A condition after a value is allowed.
  EXPECT_EQ(library_folders_in_vdf("\"libraryfolders\" { \"0\" { \"path\" \"/a\" [$LINUX] } }"),
            Paths{"/a"});
}

TEST(SteamLayout, NativeFlatpakAndListedLibrariesEachOnce) {
  testing::SteamHome steam("layout");
  EXPECT_EQ(steam_libraries_under(steam.home()), Paths{});

  const fs::path native = steam.native();
  const fs::path flatpak = steam.flatpak();
  const fs::path extra = steam.elsewhere("disk") / "SteamLibrary";
  // The native installation lists itself (by its other spelling) and the extra library; the
  // Flatpak one lists the extra library again and a folder that is gone.
  testing::SteamHome::list_libraries(native, {steam.home() / ".local" / "share" / "Steam", extra});
  std::ofstream(flatpak / "steamapps" / "libraryfolders.vdf")
      << "\"libraryfolders\" { \"0\" { \"path\" \"" << extra.string()
      << "\" } \"1\" { \"path\" \"/no/such/library\" } }";
  EXPECT_EQ(steam_libraries_under(steam.home()), (Paths{native, flatpak, extra}));
}

TEST(SteamLayout, AMalformedListStillLeavesTheInstallations) {
  testing::SteamHome steam("malformed");
  const fs::path native = steam.native();
  fs::copy_file(std::string(VARNEK_FIXTURES_DIR) + "/platform/libraryfolders_unclosed.vdf",
                native / "steamapps" / "libraryfolders.vdf");
  EXPECT_EQ(steam_libraries_under(steam.home()), Paths{native});
}

TEST(SteamLayout, TheGamesAppDataIsInTheFirstLibraryWithItsProtonPrefix) {
  testing::SteamHome steam("proton");
  const fs::path native = steam.native();
  const fs::path extra = steam.elsewhere("disk");
  testing::SteamHome::list_libraries(native, {extra});
  const Paths libraries = steam_libraries_under(steam.home());
  EXPECT_EQ(proton_local_app_data(libraries), std::nullopt);
  // A prefix whose user folder has no AppData/Local yet does not count.
  fs::create_directories(native / "steamapps" / "compatdata" / "513710" / "pfx" / "drive_c" /
                         "users" / "steamuser");
  EXPECT_EQ(proton_local_app_data(libraries), std::nullopt);
  const fs::path local = testing::SteamHome::proton_local(extra);
  EXPECT_EQ(proton_local_app_data(libraries), local);
  EXPECT_EQ(proton_local_app_data(libraries),
            extra / "steamapps/compatdata/513710/pfx/drive_c/users/steamuser/AppData/Local");
}

// The headless places report the layout under the home a test gives, and nothing without one.
TEST(SteamLayout, TheHeadlessPlacesFollowTheScriptedHome) {
  testing::SteamHome steam("headless");
  const fs::path native = steam.native();
  EXPECT_EQ(steam_libraries(), Paths{});
  steam.use();
  EXPECT_EQ(steam_libraries(), Paths{native});
  EXPECT_EQ(game_local_app_data(), std::nullopt);
  const fs::path local = testing::SteamHome::proton_local(native);
  EXPECT_EQ(game_local_app_data(), local);
}

}  // namespace
}  // namespace varnek::platform
