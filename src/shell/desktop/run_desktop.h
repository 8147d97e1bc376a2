// The desktop backend's entry: builds the application from the builder and the configuration,
// runs the GTK main loop on the calling thread, stops and joins the background threads once it
// has ended, and returns the exit code it was ended with. The application is never destroyed.
#pragma once

#include "shell/app_config.h"
#include "shell/builder.h"

namespace varnek::shell {

int run_desktop(AppBuilder builder, AppConfig config);

}  // namespace varnek::shell
