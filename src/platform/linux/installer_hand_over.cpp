// The installer's hand-over process on Linux: a child forked from this (threaded) process, so
// until it execs it calls only async-signal-safe functions, on memory prepared before the fork.
// It first drops every descriptor it inherited but its own two: held open, this process's X11,
// D-Bus and listening sockets would outlive it and keep its windows, tray item and ports.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/linux/child_process.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace varnek::platform {

namespace {

using linux_process::exec_argv;

// The descriptors the hand-over keeps, at fixed numbers: the pipe where it reports a failed start,
// and the channel where the restart request and then this process's end (end of file) arrive.
constexpr int kReportFd = 3;
constexpr int kRestartFd = 4;

struct HandOverPlan {
  std::vector<char*> installer;
  const char* spent_signature;
  std::vector<char*> restart;
};

std::mutex restart_mutex;

// This end of the last hand-over's restart channel: a socket rather than a pipe, so that a
// request to a hand-over that is gone is an error and not a SIGPIPE. Never closed on the way
// out: the hand-over takes its end of file for the end of this process.
UniqueFd& restart_request() {
  static auto* fd = new UniqueFd;
  return *fd;
}

void report_and_exit(int error) {
  ssize_t ignored = ::write(kReportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Signal handlers and masks of this process do not belong to the programs started from here.
void reset_signals() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Moves the two descriptors to their fixed numbers (close-on-exec, so that neither the installer
// nor the restarted program inherits them) and closes everything else above standard error.
bool keep_only_channels(int report, int restart) {
  int high_report = ::fcntl(report, F_DUPFD_CLOEXEC, 10);
  int high_restart = ::fcntl(restart, F_DUPFD_CLOEXEC, 10);
  if (high_report < 0 || high_restart < 0) return false;
  if (::dup3(high_report, kReportFd, O_CLOEXEC) < 0) return false;
  if (::dup3(high_restart, kRestartFd, O_CLOEXEC) < 0) return false;
  return ::close_range(kRestartFd + 1, ~0U, 0) == 0;
}

[[noreturn]] void run_hand_over(const HandOverPlan& plan, int report, int restart) {
  if (!keep_only_channels(report, restart)) _exit(127);
  reset_signals();
  ::setsid();
  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) report_and_exit(errno);
  UniqueFd started_read(started[0]);
  UniqueFd started_write(started[1]);
  pid_t installer = ::fork();
  if (installer < 0) report_and_exit(errno);
  if (installer == 0) {
    ::execv(plan.installer[0], plan.installer.data());
    int error = errno;
    ssize_t ignored = ::write(started_write.fd(), &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  started_write.reset();
  if (int error = linux_process::read_exec_error(std::move(started_read)); error != 0) {
    report_and_exit(error);
  }
  ::close(kReportFd);  // end of file: the installer started

  const int status = linux_process::wait_for(installer);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ::unlink(plan.spent_signature);

  bool restart_asked = false;
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(kRestartFd, &byte, 1);
    if (n > 0) {
      restart_asked = true;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (!restart_asked) _exit(0);
  ::execv(plan.restart[0], plan.restart.data());
  _exit(127);
}

}  // namespace

Status spawn_installer(const InstallerHandOver& hand_over) {
  if (hand_over.installer.empty() || hand_over.restart.empty()) {
    return make_error(os_error_text(EINVAL));
  }
  const std::string signature = hand_over.spent_signature.string();
  const HandOverPlan plan{exec_argv(hand_over.installer), signature.c_str(),
                          exec_argv(hand_over.restart)};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);
  int restart[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, restart) != 0) {
    return make_error(os_error_text(errno));
  }
  UniqueFd restart_listen(restart[0]);
  UniqueFd restart_ask(restart[1]);
  pid_t pid = ::fork();
  if (pid == 0) run_hand_over(plan, report_write.fd(), restart_listen.fd());
  const int fork_error = errno;
  report_write.reset();
  restart_listen.reset();
  if (pid < 0) return make_error(os_error_text(fork_error));
  const int child_error = linux_process::read_exec_error(std::move(report_read));
  if (child_error != 0) {
    restart_ask.reset();
    linux_process::wait_for(pid);
    return make_error(os_error_text(child_error));
  }
  linux_process::reap_later(pid);
  std::lock_guard lock(restart_mutex);
  // Only the last installer's hand-over restarts the program; an earlier one just ends.
  restart_request() = std::move(restart_ask);
  return {};
}

bool restart_after_installer() {
  std::lock_guard lock(restart_mutex);
  if (!restart_request().valid()) return false;
  const char request = 'R';
  ssize_t written;
  do {
    written = ::send(restart_request().fd(), &request, 1, MSG_NOSIGNAL);
  } while (written < 0 && errno == EINTR);
  // The descriptor stays open: it closes when this process ends, which the hand-over waits for.
  return written == 1;
}

}  // namespace varnek::platform
