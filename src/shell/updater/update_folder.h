// Where a downloaded installer is kept until it has run: a new folder of this user's under the
// temporary folder, named so that the installation audit recognises it:
// "{productName}-{version}-updater-" plus a unique suffix, holding
// "{productName}-{version}-installer.exe" and its signature "<installer>.minisig".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek::shell::updater {

// Creates the folder, readable by this user only. A version that is not a semantic version is
// refused, so that no manifest can make it name another place.
Result<std::filesystem::path> make_updater_folder(const std::filesystem::path& temp_dir,
                                                  std::string_view product_name,
                                                  std::string_view version);

std::string installer_file_name(std::string_view product_name, std::string_view version);

}  // namespace varnek::shell::updater
