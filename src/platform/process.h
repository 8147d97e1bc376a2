// The process and the programs it starts.
//
// The kill-on-close job: once attached, the programs started inside it end when this process
// ends, however it ends. Hand-over programs (installers, a newer copy) are started outside it,
// in a session of their own, and outlive the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varnek::platform {

// Attaches the process to its kill-on-close job. Failures are silent: the process then runs
// without the job.
void attach_kill_on_close_job();

// Starts a program inside the job (argv[0] is looked up on PATH), with no shell in between.
Status spawn_in_job(const std::vector<std::string>& argv);

// Starts a hand-over program outside the job, detached in a session of its own.
Status spawn_detached_process(const std::vector<std::string>& argv);

// Writes the report as one line to the standard error stream and ends the process at once with
// exit status 101, without running destructors or joining threads.
[[noreturn]] void fatal_exit(std::string_view report);

}  // namespace varnek::platform
