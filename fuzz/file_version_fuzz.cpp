// The version readers of installed copies, the Windows image's and the Linux executable's,
// over the bytes of a would-be executable.
#include <algorithm>
#include <span>

#include "fuzz_input.h"
#include "install_audit/elf_version.h"
#include "install_audit/pe_version.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  const install_audit::ReadAt read = [image](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > image.size() || out.size() > image.size() - offset) return false;
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  };
  (void)install_audit::read_pe_file_version(read);
  (void)install_audit::read_elf_file_version(read);
  return 0;
}
