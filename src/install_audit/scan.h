// The read-only half of the audit, step by step: installed copies, cached updater folders, the
// pending installer, stale folders and the winner. install_audit_scan (install_audit.h) runs
// them in order; nothing here deletes, starts or writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/minisign.h"
#include "install_audit/report.h"
#include "platform/install_places.h"

namespace varnek::install_audit {

// One updater temporary folder (or any entry named like one). modified is the last-write time
// in 100 ns units since 1601, the unit the audit sorts by.
struct UpdaterTempDir {
  std::string version;
  std::filesystem::path path;
  std::int64_t modified = 0;
};

// The folders an installer may have put the program in, in search order.
std::vector<std::filesystem::path> install_folders(const platform::InstallBases& bases,
                                                   std::string_view product_name);

// The copies found in those folders; is_running by same_path with running_exe.
std::vector<InstallCopy> find_copies(const std::vector<std::filesystem::path>& folders,
                                     const std::filesystem::path& running_exe);

// The version text of an executable: its file version, or "0.0.0" without a readable one.
std::string executable_version(const std::filesystem::path& exe);

// The entries of the temporary folder named "{product_name}-{version}-updater-...", newest
// first (a stable sort, so equal times keep the listing order). Entries of other users are left
// out: the temporary folder may be shared, and only the user's own downloads are the audit's.
std::vector<UpdaterTempDir> updater_temp_dirs(const std::filesystem::path& temp_dir,
                                              std::string_view product_name);

// The version part of an updater entry's name, or nothing when the name is not one.
std::optional<std::string> updater_version(std::string_view name, std::string_view product_name);

// The first installer in the records' order that carries a valid signature by the key.
std::optional<PendingInstaller> find_pending_installer(const std::vector<UpdaterTempDir>& records,
                                                       const std::optional<MinisignPublicKey>& key);

// Every record's path except the one kept: the pending installer's folder, else the newest.
std::vector<std::filesystem::path> stale_dirs(const std::vector<UpdaterTempDir>& records,
                                              const std::optional<PendingInstaller>& pending);

// Fills winner_version and winner_exe from the running program and the copies.
void choose_winner(InstallAuditReport& report);

}  // namespace varnek::install_audit
