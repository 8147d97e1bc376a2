// Threads the system starts: detached ones with the default stack, and one joined thread with a
// stack size of its own (std::thread cannot choose a stack size).
#pragma once

#include <cstddef>
#include <functional>

#include "common/result.h"

namespace varnek::platform {

// Runs body on a new thread whose stack is stack_bytes and waits for it to end. Fails with the
// system's error text, without running body, when the thread cannot be created.
Status run_joined_with_stack(std::size_t stack_bytes, std::function<void()> body);

// Starts body on a new detached thread with the default stack. A thread that cannot be started
// ends the process with the fatal report "failed to spawn thread: " and the system's error.
void spawn_detached(std::function<void()> body);

}  // namespace varnek::platform
