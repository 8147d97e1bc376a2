// The file version of an executable on disk, whichever kind it is: a Windows image with a
// version resource or a Linux executable with a version note.
#pragma once

#include <filesystem>
#include <optional>

#include "install_audit/pe_version.h"

namespace varnek::install_audit {

// Nothing when the file cannot be read or carries no readable version.
std::optional<FixedFileVersion> read_file_version(const std::filesystem::path& file);

}  // namespace varnek::install_audit
