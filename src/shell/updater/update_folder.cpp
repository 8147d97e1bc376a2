#include "shell/updater/update_folder.h"

#include <stdlib.h>

#include <cerrno>

#include "platform/os_error.h"
#include "shell/updater/semver.h"

namespace varnek::shell::updater {

Result<std::filesystem::path> make_updater_folder(const std::filesystem::path& temp_dir,
                                                  std::string_view product_name,
                                                  std::string_view version) {
  // The version comes from the manifest; only a semantic version is safe inside a file name.
  if (auto checked = parse_semver(version); !checked) return std::move(checked).take_error();
  std::string name = std::string(product_name) + "-" + std::string(version) + "-updater-";
  std::string pattern = (temp_dir / name).string() + "XXXXXX";
  // mkdtemp picks a name nobody holds and creates it with mode 0700 in one step.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return make_error("cannot create a folder for the update in " + temp_dir.string() + ": " +
                      platform::os_error_text(errno));
  }
  return std::filesystem::path(pattern);
}

std::string installer_file_name(std::string_view product_name, std::string_view version) {
  return std::string(product_name) + "-" + std::string(version) + "-installer.exe";
}

}  // namespace varnek::shell::updater
