// Threads the system starts: background ones with the default stack, and one joined thread with
// a stack size of its own (std::thread cannot choose a stack size).
//
// Nobody waits for a background thread while the program runs, but each one is known until its
// body ends: when the program ends, stop_threads asks them all to stop and waits for them, so
// that none of them still runs while the exit handlers destroy the objects it uses. A loop of a
// background thread rests in pause_thread and waits for work with threads_stop, and ends once
// the stop is requested.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string_view>

#include "common/result.h"

namespace varnek::platform {

// Runs body on a new thread whose stack is stack_bytes and waits for it to end. Fails with the
// system's error text, without running body, when the thread cannot be created.
Status run_joined_with_stack(std::size_t stack_bytes, std::function<void()> body);

// Starts body on a new background thread with the default stack. Fails with the system's error
// text when the thread cannot be created; body is then released without running.
Status start_thread(std::function<void()> body);

// The same, for a thread the system cannot go on without (those that start-up starts): one that
// cannot be started ends the process with the fatal report "failed to spawn thread: " and the
// system's error.
void spawn_detached(std::function<void()> body);

// The same, for a thread started on a user's action or a peer's request: one that cannot be
// started drops the action, which one line on the standard error tells ("[overlay] {action} is
// dropped: no thread can be started ({error})"), and the process goes on.
void start_thread_or_drop(std::string_view action, std::function<void()> body);

// Requested once, by stop_threads, and never withdrawn.
std::stop_token threads_stop();

// Sleeps for pause, or returns as soon as the stop is requested (at once when it was already).
void pause_thread(std::chrono::milliseconds pause);

// Requests the stop and waits, at most for bound, until every background thread has ended,
// those started meanwhile included. True when they all ended; the ones still running then go on
// detached.
bool stop_threads(std::chrono::milliseconds bound);

}  // namespace varnek::platform
