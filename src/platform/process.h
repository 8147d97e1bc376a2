// The process and the programs it starts.
//
// The kill-on-close job: once attached, the programs started inside it end when this process
// ends, however it ends. Hand-over programs (installers, a newer copy) are started outside it,
// in a session of their own, and outlive the process.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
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

// spawn_detached_process, then watches the program for up to `watch`: the status it ended with
// when it ended within that time (its exit status, or 128 plus the number of the signal that
// ended it), nothing when it still runs.
Result<std::optional<int>> spawn_detached_watched(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds watch);

// The installer of an update, handed the installation: it runs outside the job, in a session of
// its own, under a hand-over process that outlives this one and waits for it. When the installer
// ends with status 0, the hand-over removes spent_signature, so that no later start takes the
// installer for one still waiting to run. When this process has asked for the restart
// (restart_after_installer), the hand-over starts the restart program once both the installer
// and this process have ended, so that the new instance finds the installed files and the
// places this one held free.
struct InstallerHandOver {
  std::vector<std::string> installer;  // the program (a path) and its arguments
  std::filesystem::path spent_signature;
  std::vector<std::string> restart;  // the program (a path) and its arguments
};

// Fails when the installer cannot be started, with the system's error text.
Status spawn_installer(const InstallerHandOver& hand_over);

// Asks the hand-over of the last installer started to restart the program once this process has
// ended; the caller then ends the process. False when no installer was started.
bool restart_after_installer();

// Until the event loop takes the termination signals (SIGTERM, SIGINT, SIGHUP) over, each of
// them ends the process at once with exit status 0: start-up has written nothing that a
// shutdown would have to finish. They are unblocked too, so that one sent before main (and
// held back by a mask the program was started with) ends it as well. Called first thing in
// main, before any thread starts.
void end_at_once_on_termination_signals();

// Writes the report as one line to the standard error stream and ends the process at once with
// exit status 101, without running destructors or joining threads.
[[noreturn]] void fatal_exit(std::string_view report);

}  // namespace varnek::platform
