// The file version of a Linux executable, the counterpart of the PE version resource: a note in
// one of its SHT_NOTE sections (the build puts it in ".note.varnek.version") whose owner is
// "varnek" and whose type is 1, with 8 bytes of description: the two 32-bit words of the file
// version (most significant first, each in the file's byte order), as in the fixed part of a
// Windows version resource.
#pragma once

#include <optional>

#include "install_audit/pe_version.h"

namespace varnek::install_audit {

inline constexpr char kVersionNoteOwner[] = "varnek";
inline constexpr std::uint32_t kVersionNoteType = 1;

// Nothing when the bytes are not an ELF file (32 or 64 bits, either byte order), its section
// headers are out of bounds, or no note section holds a well-formed version note.
std::optional<FixedFileVersion> read_elf_file_version(const ReadAt& read);

}  // namespace varnek::install_audit
