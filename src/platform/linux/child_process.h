// What the ways of starting a program here share: argv in the form exec wants, and reaping.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace varnek::platform::linux_process {

// argv as the exec functions want it, ending in a null pointer; the strings stay owned by the
// caller.
std::vector<char*> exec_argv(const std::vector<std::string>& argv);

// Reaps the child on a thread of its own, so that none is left as a zombie while this process
// runs.
void reap_later(pid_t pid);

// Waits for the child, retrying when a signal interrupts the wait; the child's status.
int wait_for(pid_t pid);

// Reaps the child on a thread of its own and waits for it up to limit: its exit status (128 plus
// the signal's number when a signal ended it) when it ended by then, else nothing.
std::optional<int> wait_at_most(pid_t pid, std::chrono::milliseconds limit);

// The errno that a child wrote to the close-on-exec pipe `fd` when its exec failed, or 0 when
// the pipe reached its end because the exec went through.
int read_exec_error(UniqueFd fd);

}  // namespace varnek::platform::linux_process
