// The file version of a Windows executable, read from the fixed part (VS_FIXEDFILEINFO) of its
// version resource without loading it: the PE headers map the resource directory to file
// offsets, the directory leads to the version resource, whose root value is the fixed part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace varnek::install_audit {

struct FixedFileVersion {
  std::uint32_t version_ms = 0;
  std::uint32_t version_ls = 0;
  bool operator==(const FixedFileVersion&) const = default;
};

// Fills out with the bytes at offset; false when the source does not hold them all.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Nothing when the bytes are not a PE image, have no version resource (type 16; the one named
// 1, else the first) or its root value is shorter than the 52 bytes of the fixed part.
std::optional<FixedFileVersion> read_pe_file_version(const ReadAt& read);

}  // namespace varnek::install_audit
