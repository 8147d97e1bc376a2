// Test control of the headless install places: the running executable, the install base
// folders and the temporary folder that install_places.h reports. Until a test sets them there
// is no running executable (current_exe fails), no base folder and no temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/install_places.h"

namespace varnek::platform::headless {

void set_current_exe(std::filesystem::path exe);
// current_exe fails with this text.
void fail_current_exe(std::string error);
void set_install_bases(InstallBases bases);
void set_user_temp_dir(std::optional<std::filesystem::path> folder);

}  // namespace varnek::platform::headless
