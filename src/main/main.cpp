// varnek-overlay: the application core on the desktop shell, with the built-in configuration
// that this executable is linked with.
#include <cstdio>
#include <cstdlib>

#include "app/app_main.h"
#include "config/app_context.h"
#include "platform/process.h"
#include "shell/desktop/run_desktop.h"

int main() {
  varnek::platform::end_at_once_on_termination_signals();
  const int status =
      varnek::app::app_main(varnek::shell::run_desktop, varnek::config::build_app_context);
  // A background thread that did not end within its bound may still run: end without running
  // destructors under its feet.
  std::fflush(nullptr);
  std::_Exit(status);
}
