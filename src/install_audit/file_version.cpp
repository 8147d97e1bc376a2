#include "install_audit/file_version.h"

#include <fstream>
#include <limits>

#include "install_audit/elf_version.h"

namespace varnek::install_audit {

// The one place that reads the file: both readers take their bytes through it.
std::optional<FixedFileVersion> read_file_version(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const ReadAt read = [&in](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) {
      return false;
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return in.gcount() == static_cast<std::streamsize>(out.size());
  };
  if (auto version = read_pe_file_version(read)) return version;
  return read_elf_file_version(read);
}

}  // namespace varnek::install_audit
