// The page command that shows the installation audit: a fresh scan on every call, acting on
// nothing and writing nothing.
#pragma once

#include "shell/invoke.h"

namespace varnek::app {

// Answers the report as compact JSON, or the scan's error text, or "path contains invalid
// UTF-8 characters" when a path in the report is not valid UTF-8.
void get_install_audit(shell::InvokeCall& call);

}  // namespace varnek::app
