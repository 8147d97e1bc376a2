// "install-audit.log" in the application-data folder: one record per audit run, the report as
// indented JSON (or "<serialize err>" when it cannot be written as JSON) and a line "---".
// The file is only appended to.
#pragma once

#include <string>

#include "install_audit/report.h"
#include "shell/app.h"

namespace varnek::install_audit {

// One record's text, both line ends included.
std::string audit_log_record(const InstallAuditReport& report);

// Appends the record; every problem (no data folder, the file cannot be opened or written) is
// silent.
void write_audit_log(const shell::App& app, const InstallAuditReport& report);

}  // namespace varnek::install_audit
