// The executable's entry: the kill-on-close job, the shell's builder with its four facilities,
// the dispatcher, the managed settings and the setup hook, the configuration built on a thread
// of its own, and then the backend's event loop for good.
#pragma once

#include <functional>

#include "common/result.h"
#include "shell/app_config.h"
#include "shell/builder.h"

namespace varnek::app {

// A shell backend: builds the application from the builder and the configuration, runs its
// event loop on the calling thread and answers the exit status the loop ended with.
using RunBackend = std::function<int(shell::AppBuilder builder, shell::AppConfig config)>;
// The built-in configuration; run on a thread with an 8 MiB stack.
using BuildContext = std::function<Result<shell::AppConfig>()>;

// The shell's builder as start-up assembles it: the facilities "global-shortcut" (handler
// on_shortcut), "autostart", "updater" and "dialog" in that order, invoke_handler and the names
// of its table, the default Settings under a mutex and setup_app.
shell::AppBuilder make_app_builder();

// Returns the exit status: the event loop's, or 101 when the configuration cannot be built.
int app_main(const RunBackend& run, const BuildContext& build_context);

}  // namespace varnek::app
