// What the read of "settings.json" found that its record does not hold, for the saves of the
// same file after it: the file that could not be read, to move aside before the first save
// replaces it, and the stored passwords that could not be opened, to write back as they were.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "settings/password_place.h"
#include "settings/unreadable_file.h"

namespace varnek::settings {

struct LastRead {
  std::filesystem::path path;  // the file read; what follows holds for saves to it only
  std::optional<UnreadableFile> unreadable;
  std::vector<UnopenedPassword> unopened;
  std::vector<ClearPassword> in_clear;
};

}  // namespace varnek::settings
