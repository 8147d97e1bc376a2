// The names that installers and the self-update facility give the program's files on disk.
#pragma once

#include <array>
#include <string_view>

namespace varnek::install_audit {

// An install folder holds the executable under its Windows name or, on Linux, without the
// extension; the first one found is the folder's copy.
inline constexpr std::array<std::string_view, 2> kExecutableNames = {"varnek-overlay.exe",
                                                                     "varnek-overlay"};
inline constexpr std::string_view kUninstallerName = "uninstall.exe";
inline constexpr std::string_view kUpdaterMarker = "-updater-";
inline constexpr std::string_view kInstallerSuffix = "-installer.exe";
inline constexpr std::string_view kAuditLogName = "install-audit.log";

}  // namespace varnek::install_audit
