// The desktop backend's entry: builds the application from the builder and the configuration,
// runs the GTK main loop on the calling thread and returns the exit code it was ended with.
#pragma once

#include "shell/app_config.h"
#include "shell/builder.h"

namespace varnek::shell {

int run_desktop(AppBuilder builder, AppConfig config);

}  // namespace varnek::shell
