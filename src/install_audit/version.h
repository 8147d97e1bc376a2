// Versions of installed copies, compared by the audit's own rule rather than as semantic
// versions: up to four dot-separated unsigned numbers, where anything unreadable counts as 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnek::install_audit {

using VersionNumbers = std::array<std::uint32_t, 4>;

// The first four parts of the text split at "."; an optional leading "+" is allowed; an empty
// part, any other character or a value above 4294967295 reads as 0; missing parts read as 0.
VersionNumbers parse_version(std::string_view text);

// a's four numbers are greater than b's, compared from the first to the fourth.
bool is_newer_version(std::string_view a, std::string_view b);

// The version text of a fixed file version: a.b.c, with ".d" only when d is not 0.
std::string file_version_text(std::uint32_t version_ms, std::uint32_t version_ls);

}  // namespace varnek::install_audit
