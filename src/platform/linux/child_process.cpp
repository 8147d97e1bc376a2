#include "platform/linux/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>
#include <thread>

namespace varnek::platform::linux_process {

std::vector<char*> exec_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

int read_exec_error(UniqueFd fd) {
  int error = 0;
  ssize_t n;
  do {
    n = ::read(fd.fd(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? error : 0;
}

std::optional<int> wait_at_most(pid_t pid, std::chrono::milliseconds limit) {
  auto ended = std::make_shared<std::promise<int>>();
  std::future<int> status = ended->get_future();
  std::thread([pid, ended] { ended->set_value(wait_for(pid)); }).detach();
  if (status.wait_for(limit) != std::future_status::ready) return std::nullopt;
  const int raw = status.get();
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return WEXITSTATUS(raw);
}

void reap_later(pid_t pid) {
  std::thread([pid] { wait_for(pid); }).detach();
}

}  // namespace varnek::platform::linux_process
