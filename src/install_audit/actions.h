// The acting half of the audit: the steps install_audit_thread takes on a scan, each appending
// its action text to the report.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "install_audit/report.h"

namespace varnek::install_audit {

// The loser filter: from cursor on, the next copy that is not running and whose version is lower
// than the reference; nullptr when there is none. cursor moves past the copy returned.
const InstallCopy* next_older_idle_copy(const std::vector<InstallCopy>& copies, std::size_t& cursor,
                                        std::string_view reference);

// Removes each stale folder with everything in it.
void clean_stale_temp_dirs(InstallAuditReport& report);

// Starts the pending installer when it is newer than the running program; true when it started.
bool start_pending_installer(InstallAuditReport& report);

// Starts the uninstaller of every older copy that is not running and has one.
void uninstall_older_copies(InstallAuditReport& report);

// Hands over to the winner when it is another, newer executable; true when it started and did
// not end within a short watch.
bool start_newer_copy(InstallAuditReport& report);

}  // namespace varnek::install_audit
