// Whether two paths name the same file, by their components.
#pragma once

#include <filesystem>

namespace varnek::install_audit {

// Equal components, where "/" and "\" both separate components and letter case counts. Nothing
// is resolved through the file system.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Each path resolved to its canonical absolute form through the file system (a path that
// cannot be resolved is used unchanged), then compared by same_components.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace varnek::install_audit
