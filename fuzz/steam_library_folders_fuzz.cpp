// The Steam library list (steamapps/libraryfolders.vdf), as Steam or anything else wrote it.
#include "fuzz_input.h"
#include "platform/steam_places.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& folder : platform::library_folders_in_vdf(fuzz::as_text(data, size)))
    fuzz::require(folder.is_absolute(), "a listed library is an absolute path");
  return 0;
}
