#include <signal.h>
#include <unistd.h>

#include "platform/process.h"

namespace varnek::platform {

void end_at_once_on_termination_signals() {
  struct sigaction action {};
  action.sa_handler = [](int) { ::_exit(0); };
  ::sigemptyset(&action.sa_mask);
  sigset_t termination;
  ::sigemptyset(&termination);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(signal, &action, nullptr);
    ::sigaddset(&termination, signal);
  }
  // A launcher may have started the program with them blocked; one that came meanwhile is
  // delivered now.
  ::sigprocmask(SIG_UNBLOCK, &termination, nullptr);
}

}  // namespace varnek::platform
