// The road of one page call, on the main thread: the capability check, then the shell's own
// page commands ("plugin:{area}|{command}") or the system's dispatcher. Every call is answered
// exactly once, now or by the task that a command starts.
#pragma once

#include "shell/invoke.h"

namespace varnek::shell {

// call.app, name, body, window_label, url and reply must be set.
void dispatch_call(InvokeCall call);

}  // namespace varnek::shell
