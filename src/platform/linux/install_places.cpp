#include "platform/install_places.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os_error.h"
#include "platform/paths.h"

namespace varnek::platform {

namespace fs = std::filesystem;

Result<fs::path> current_exe() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return make_error(os_error_text(errno));
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

InstallBases install_bases() {
  InstallBases bases;
  if (auto data = roaming_data_dir()) bases.local_app_data = *data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) {
    bases.local_programs = fs::path(home) / ".local" / "opt";
  }
  bases.program_files = fs::path("/opt");
  return bases;
}

std::optional<fs::path> user_temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && fs::path(tmpdir).is_absolute()) return fs::path(tmpdir);
  return fs::path("/tmp");
}

}  // namespace varnek::platform
