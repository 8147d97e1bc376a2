// The installation audit: keeps one user's machine down to one current copy of the program.
// install_audit_scan looks (and changes nothing); install_audit_thread acts on a scan once per
// start and records the run in "install-audit.log".
#pragma once

#include "common/result.h"
#include "install_audit/report.h"
#include "shell/app.h"

namespace varnek::install_audit {

// Fails only with "current_exe: {e}" when the running executable's path cannot be obtained.
Result<InstallAuditReport> install_audit_scan(const shell::App& app);

// The audit thread's body: scan, clean stale folders, run a newer pending installer, uninstall
// older idle copies or hand over to a newer copy, then append the record. May ask the shell to
// exit after starting another program.
void install_audit_thread(shell::AppHandle app);

}  // namespace varnek::install_audit
