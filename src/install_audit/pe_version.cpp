#include "install_audit/pe_version.h"

#include <algorithm>
#include <vector>

namespace varnek::install_audit {

namespace {

constexpr std::uint32_t kResourceVersionType = 16;
constexpr std::uint32_t kVersionInfoName = 1;
constexpr std::size_t kFixedFileInfoSize = 52;
// A version block's length is a 16-bit field, so a larger resource is not one.
constexpr std::uint32_t kMaxVersionResource = 0xFFFF;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000;

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(u16_at(bytes, offset)) |
         static_cast<std::uint32_t>(u16_at(bytes, offset + 2)) << 16;
}

std::optional<std::vector<std::uint8_t>> read_bytes(const ReadAt& read, std::uint64_t offset,
                                                    std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  if (!read(offset, bytes)) return std::nullopt;
  return bytes;
}

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

// The image's sections and where its resource directory starts.
struct Image {
  std::vector<Section> sections;
  std::uint32_t resource_rva = 0;

  // Bytes at a relative virtual address, when they lie in one section's data in the file.
  std::optional<std::vector<std::uint8_t>> read_rva(const ReadAt& read, std::uint64_t rva,
                                                    std::size_t size) const {
    for (const Section& s : sections) {
      std::uint64_t span = std::max(s.virtual_size, s.raw_size);
      if (rva < s.virtual_address || rva >= s.virtual_address + span) continue;
      std::uint64_t inside = rva - s.virtual_address;
      if (inside + size > s.raw_size) return std::nullopt;
      return read_bytes(read, s.raw_offset + inside, size);
    }
    return std::nullopt;
  }
};

std::optional<Image> read_image(const ReadAt& read) {
  auto dos = read_bytes(read, 0, 64);
  if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::nullopt;
  const std::uint32_t pe_offset = u32_at(*dos, 0x3C);
  auto headers = read_bytes(read, pe_offset, 24);
  if (!headers || u32_at(*headers, 0) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const std::uint16_t section_count = u16_at(*headers, 6);
  const std::uint16_t optional_size = u16_at(*headers, 20);
  const std::uint64_t optional_offset = std::uint64_t{pe_offset} + 24;
  auto optional = read_bytes(read, optional_offset, optional_size);
  if (!optional || optional_size < 2) return std::nullopt;

  std::size_t count_at = 0;
  switch (u16_at(*optional, 0)) {
    case 0x10B:
      count_at = 92;
      break;  // PE32
    case 0x20B:
      count_at = 108;
      break;  // PE32+
    default:
      return std::nullopt;
  }
  const std::size_t resource_entry = count_at + 4 + 2 * 8;
  if (optional_size < resource_entry + 8 || u32_at(*optional, count_at) < 3) return std::nullopt;

  Image image;
  image.resource_rva = u32_at(*optional, resource_entry);
  if (image.resource_rva == 0) return std::nullopt;
  auto table = read_bytes(read, optional_offset + optional_size, std::size_t{section_count} * 40);
  if (!table) return std::nullopt;
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t at = i * 40;
    image.sections.push_back({u32_at(*table, at + 12), u32_at(*table, at + 8),
                              u32_at(*table, at + 16), u32_at(*table, at + 20)});
  }
  return image;
}

// The entry of a resource directory with the numeric id, or with any id when id is empty;
// its offset field (subdirectory flag included).
std::optional<std::uint32_t> find_entry(const ReadAt& read, const Image& image,
                                        std::uint32_t directory, std::optional<std::uint32_t> id) {
  auto header = image.read_rva(read, std::uint64_t{image.resource_rva} + directory, 16);
  if (!header) return std::nullopt;
  const std::size_t count = std::size_t{u16_at(*header, 12)} + u16_at(*header, 14);
  auto entries =
      image.read_rva(read, std::uint64_t{image.resource_rva} + directory + 16, count * 8);
  if (!entries) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t name = u32_at(*entries, i * 8);
    const bool named = (name & kSubdirectoryFlag) != 0;
    if (!id || (!named && name == *id)) return u32_at(*entries, i * 8 + 4);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> subdirectory(std::optional<std::uint32_t> entry) {
  if (!entry || (*entry & kSubdirectoryFlag) == 0) return std::nullopt;
  return *entry & ~kSubdirectoryFlag;
}

// The fixed part from a version block: its key (UTF-16, ending in a zero), padding to a 32-bit
// boundary, then the value of wValueLength bytes.
std::optional<FixedFileVersion> fixed_part(std::span<const std::uint8_t> block) {
  if (block.size() < 6) return std::nullopt;
  const std::size_t length = std::min<std::size_t>(u16_at(block, 0), block.size());
  const std::size_t value_length = u16_at(block, 2);
  std::size_t at = 6;
  while (at + 2 <= length && u16_at(block, at) != 0) at += 2;
  at += 2;
  at = (at + 3) & ~std::size_t{3};
  if (value_length < kFixedFileInfoSize || at + kFixedFileInfoSize > length) return std::nullopt;
  return FixedFileVersion{u32_at(block, at + 8), u32_at(block, at + 12)};
}

}  // namespace

std::optional<FixedFileVersion> read_pe_file_version(const ReadAt& read) {
  auto image = read_image(read);
  if (!image) return std::nullopt;
  auto names = subdirectory(find_entry(read, *image, 0, kResourceVersionType));
  if (!names) return std::nullopt;
  // Resource compilers name it VS_VERSION_INFO (1); some builds give it another name, and an
  // image holds one version resource, so the first one serves then.
  auto named = find_entry(read, *image, *names, kVersionInfoName);
  if (!named) named = find_entry(read, *image, *names, std::nullopt);
  auto languages = subdirectory(named);
  if (!languages) return std::nullopt;
  auto leaf = find_entry(read, *image, *languages, std::nullopt);
  if (!leaf || (*leaf & kSubdirectoryFlag) != 0) return std::nullopt;
  auto data_entry = image->read_rva(read, std::uint64_t{image->resource_rva} + *leaf, 16);
  if (!data_entry) return std::nullopt;
  const std::uint32_t data_rva = u32_at(*data_entry, 0);
  const std::uint32_t data_size = u32_at(*data_entry, 4);
  if (data_size == 0 || data_size > kMaxVersionResource) return std::nullopt;
  auto block = image->read_rva(read, data_rva, data_size);
  if (!block) return std::nullopt;
  return fixed_part(*block);
}

}  // namespace varnek::install_audit
