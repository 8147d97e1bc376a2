#include "shell/desktop/run_desktop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>

#include "platform/process.h"
#include "platform/thread.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop/main_thread.h"

namespace varnek::shell {
namespace {

// Longer than the longest time-out a background thread can be waiting in when the loop ends: a
// death marker's connect (5 s) and read (8 s).
constexpr std::chrono::seconds kThreadsEndWithin{15};

// SIGTERM, SIGINT and SIGHUP end the loop as the tray's quit does.
void quit_on_signals(desktop::DesktopApp& app) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          static_cast<desktop::DesktopApp*>(data)->exit(0);
          return G_SOURCE_CONTINUE;
        },
        &app);
  }
}

// The restart after an installed update: the same program again, in place of this one.
[[noreturn]] void replace_process() {
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  ::execv(self, argv);
  platform::fatal_exit("failed to restart the application");
}

}  // namespace

int run_desktop(AppBuilder builder, AppConfig config) {
  desktop::adopt_main_thread();
  // Global shortcuts, input shapes and opacity are X11 services.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    platform::fatal_exit("error while running application: cannot open the X11 display");
  }
  // Never destroyed: its runtime would wait for jobs that may in turn wait for the loop that has
  // ended, and the process ends right after this returns.
  static auto* const kept = new std::shared_ptr<desktop::DesktopApp>(
      std::make_shared<desktop::DesktopApp>(std::move(config), builder));
  const std::shared_ptr<desktop::DesktopApp>& app = *kept;
  for (auto& put : builder.managed) put(*app);
  quit_on_signals(*app);
  // The loop's first event creates "main" and runs the setup hook.
  desktop::post_to_main([app, setup = std::move(builder.setup)] { app->start(setup); });
  gtk_main();
  // No background thread may still run while the exit handlers destroy what it uses.
  platform::stop_threads(kThreadsEndWithin);
  // After an installed update the installer's hand-over starts the program again, once both the
  // installer and this process have ended.
  if (app->restart_requested() && !platform::restart_after_installer()) replace_process();
  return app->exit_code();
}

}  // namespace varnek::shell
