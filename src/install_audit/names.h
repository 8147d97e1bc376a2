// The names that installers and the self-update facility give the program's files on disk.
#pragma once

#include <string_view>

namespace varnek::install_audit {

inline constexpr std::string_view kExecutableName = "varnek-overlay.exe";
inline constexpr std::string_view kUninstallerName = "uninstall.exe";
inline constexpr std::string_view kUpdaterMarker = "-updater-";
inline constexpr std::string_view kInstallerSuffix = "-installer.exe";
inline constexpr std::string_view kAuditLogName = "install-audit.log";

}  // namespace varnek::install_audit
