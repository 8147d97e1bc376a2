// The kill-on-close job on Linux: a program started inside it gets the parent-death signal
// SIGKILL, so it ends when this process ends, a crash included. The kernel sends that signal
// when the forking *thread* ends, so every fork happens on one spawner thread that lives as long
// as the process. Hand-over programs are started in a session of their own without the signal.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/linux/child_process.h"
#include "platform/os_error.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace varnek::platform {

namespace {

using linux_process::exec_argv;
using linux_process::read_exec_error;
using linux_process::reap_later;
using linux_process::wait_for;

std::atomic<bool> job_attached{false};

// Fork and exec with the parent-death signal; exec failures come back through a pipe.
Status fork_tied(const std::vector<std::string>& argv) {
  std::vector<char*> args = exec_argv(argv);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  UniqueFd report_read(ends[0]);
  UniqueFd report_write(ends[1]);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) return make_error(os_error_text(errno));
  if (pid == 0) {
    report_read.reset();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int e = 0;
    if (::getppid() == parent) {
      ::execvp(args[0], args.data());
      e = errno;
    }
    if (::write(report_write.fd(), &e, sizeof e) < 0) _exit(127);
    _exit(127);
  }
  report_write.reset();
  const int child_error = read_exec_error(std::move(report_read));
  if (child_error != 0) {
    wait_for(pid);
    return make_error(os_error_text(child_error));
  }
  reap_later(pid);
  return {};
}

struct SpawnRequest {
  std::vector<std::string> argv;
  std::promise<Status> done;
};

class Spawner {
 public:
  Spawner() {
    std::thread([this] { serve(); }).detach();
  }

  Status spawn(std::vector<std::string> argv) {
    SpawnRequest request{std::move(argv), {}};
    std::future<Status> result = request.done.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&request);
    }
    wake_.notify_one();
    return result.get();
  }

 private:
  [[noreturn]] void serve() {
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      SpawnRequest* request = queue_.front();
      queue_.pop_front();
      lock.unlock();
      request->done.set_value(fork_tied(request->argv));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SpawnRequest*> queue_;
};

Result<pid_t> start_plain(const std::vector<std::string>& argv, bool own_session) {
  if (argv.empty()) return make_error(os_error_text(EINVAL));
  std::vector<char*> args = exec_argv(argv);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int code = ::posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (code != 0) return make_error(os_error_text(code));
  return pid;
}

Status spawn_plain(const std::vector<std::string>& argv, bool own_session) {
  Result<pid_t> pid = start_plain(argv, own_session);
  if (!pid) return make_error(pid.error());
  reap_later(*pid);
  return {};
}

}  // namespace

void attach_kill_on_close_job() {
  job_attached.store(true);
}

Status spawn_in_job(const std::vector<std::string>& argv) {
  if (argv.empty()) return make_error(os_error_text(EINVAL));
  // Without the job a program is an ordinary child that may outlive the process.
  if (!job_attached.load()) return spawn_plain(argv, false);
  // Never destroyed: its thread waits on it until the process ends.
  static Spawner& spawner = *new Spawner;
  return spawner.spawn(argv);
}

Status spawn_detached_process(const std::vector<std::string>& argv) {
  return spawn_plain(argv, true);
}

Result<std::optional<int>> spawn_detached_watched(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds watch) {
  Result<pid_t> pid = start_plain(argv, true);
  if (!pid) return make_error(pid.error());
  return linux_process::wait_at_most(*pid, watch);
}

}  // namespace varnek::platform
