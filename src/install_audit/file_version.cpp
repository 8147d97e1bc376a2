#include "install_audit/file_version.h"

#include <algorithm>
#include <string>

#include "install_audit/elf_version.h"
#include "platform/read_file.h"

namespace varnek::install_audit {

// The one place that reads the file: both readers take their bytes through it. A pipe, a device
// or a folder of that name is refused at once, so that the audit never waits on one.
std::optional<FixedFileVersion> read_file_version(const std::filesystem::path& file) {
  Result<platform::ReadableFile> opened = platform::ReadableFile::open(file);
  if (!opened) return std::nullopt;
  const ReadAt read = [&opened](std::uint64_t offset, std::span<std::uint8_t> out) {
    Result<std::string> bytes = opened->read_exact(offset, out.size());
    if (!bytes) return false;
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return true;
  };
  if (auto version = read_pe_file_version(read)) return version;
  return read_elf_file_version(read);
}

}  // namespace varnek::install_audit
