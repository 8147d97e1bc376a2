#include "install_audit/elf_version.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace varnek::install_audit {

namespace {

constexpr std::uint32_t kSectionTypeNote = 7;
// Linked executables have a few dozen sections and small note sections; larger tables are not
// read, so that no file can make the audit read much of it.
constexpr std::uint64_t kMaxSections = 4096;
constexpr std::uint64_t kMaxSectionEntry = 256;
constexpr std::uint64_t kMaxNoteSection = 64 * 1024;
constexpr std::uint64_t kNoteHeaderSize = 12;

// Reads the fields of one ELF file: its class gives the width of addresses, its data byte the
// byte order.
class Fields {
 public:
  Fields(bool wide, bool big_endian) : wide_(wide), big_endian_(big_endian) {}

  bool wide() const { return wide_; }

  std::uint64_t unsigned_at(std::span<const std::uint8_t> bytes, std::size_t at,
                            std::size_t size) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t index = big_endian_ ? at + i : at + size - 1 - i;
      value = value << 8 | bytes[index];
    }
    return value;
  }
  std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) const {
    return static_cast<std::uint16_t>(unsigned_at(b, at, 2));
  }
  std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) const {
    return static_cast<std::uint32_t>(unsigned_at(b, at, 4));
  }
  // An address or offset field: 8 bytes wide in a 64-bit file, 4 in a 32-bit one.
  std::uint64_t word(std::span<const std::uint8_t> b, std::size_t at) const {
    return unsigned_at(b, at, wide_ ? 8 : 4);
  }

 private:
  bool wide_;
  bool big_endian_;
};

std::optional<std::vector<std::uint8_t>> read_bytes(const ReadAt& read, std::uint64_t offset,
                                                    std::uint64_t size) {
  std::vector<std::uint8_t> bytes(size);
  if (!read(offset, bytes)) return std::nullopt;
  return bytes;
}

std::uint64_t aligned(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The version note among the notes of one section; every size is checked against the section.
std::optional<FixedFileVersion> version_in_notes(const Fields& fields,
                                                 std::span<const std::uint8_t> notes,
                                                 std::uint64_t alignment) {
  std::uint64_t at = 0;
  while (at + kNoteHeaderSize <= notes.size()) {
    const std::uint64_t name_size = fields.u32(notes, at);
    const std::uint64_t desc_size = fields.u32(notes, at + 4);
    const std::uint32_t type = fields.u32(notes, at + 8);
    // The description and the next note start at the alignment, counted from the note's start.
    const std::uint64_t name_at = at + kNoteHeaderSize;
    const std::uint64_t desc_at = at + aligned(kNoteHeaderSize + name_size, alignment);
    const std::uint64_t next = at + aligned(desc_at - at + desc_size, alignment);
    if (next > notes.size()) return std::nullopt;
    if (type == kVersionNoteType && name_size == sizeof kVersionNoteOwner && desc_size == 8 &&
        std::memcmp(&notes[name_at], kVersionNoteOwner, sizeof kVersionNoteOwner) == 0) {
      return FixedFileVersion{fields.u32(notes, desc_at), fields.u32(notes, desc_at + 4)};
    }
    at = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FixedFileVersion> read_elf_file_version(const ReadAt& read) {
  auto ident = read_bytes(read, 0, 16);
  if (!ident || (*ident)[0] != 0x7F || (*ident)[1] != 'E' || (*ident)[2] != 'L' ||
      (*ident)[3] != 'F') {
    return std::nullopt;
  }
  const std::uint8_t elf_class = (*ident)[4];
  const std::uint8_t data = (*ident)[5];
  if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) return std::nullopt;
  const Fields fields(elf_class == 2, data == 2);

  auto header = read_bytes(read, 0, fields.wide() ? 64 : 52);
  if (!header) return std::nullopt;
  const std::uint64_t table_offset = fields.word(*header, fields.wide() ? 0x28 : 0x20);
  const std::uint64_t entry_size = fields.u16(*header, fields.wide() ? 0x3A : 0x2E);
  const std::uint64_t count = fields.u16(*header, fields.wide() ? 0x3C : 0x30);
  const std::uint64_t min_entry_size = fields.wide() ? 64 : 40;
  if (count == 0 || count > kMaxSections || entry_size < min_entry_size ||
      entry_size > kMaxSectionEntry) {
    return std::nullopt;
  }
  auto table = read_bytes(read, table_offset, count * entry_size);
  if (!table) return std::nullopt;

  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = i * entry_size;
    if (fields.u32(*table, at + 4) != kSectionTypeNote) continue;
    const std::uint64_t offset = fields.word(*table, at + (fields.wide() ? 0x18 : 0x10));
    const std::uint64_t size = fields.word(*table, at + (fields.wide() ? 0x20 : 0x14));
    // Notes are aligned to 4 bytes, or to 8 in sections that ask for it.
    const std::uint64_t alignment =
        fields.word(*table, at + (fields.wide() ? 0x30 : 0x20)) == 8 ? 8 : 4;
    if (size > kMaxNoteSection) continue;
    auto notes = read_bytes(read, offset, size);
    if (!notes) continue;
    if (auto version = version_in_notes(fields, *notes, alignment)) return version;
  }
  return std::nullopt;
}

}  // namespace varnek::install_audit
