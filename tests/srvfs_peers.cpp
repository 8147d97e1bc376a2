#include "srvfs_peers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/net.h"

extern char** environ;

namespace varnek::testing {

namespace fs = std::filesystem;

namespace {

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  auto args = c_argv(argv);
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

PeerDir::PeerDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

PeerDir::~PeerDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Peer::Peer(std::vector<std::string> argv, fs::path log) : log_(std::move(log)) {
  pid_ = spawn(argv, log_);
}

Peer::~Peer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool Peer::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

std::string Peer::output() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool run_program(const std::vector<std::string>& argv) {
  const fs::path log = fs::temp_directory_path() / ("varnek-run-" + std::to_string(::getpid()));
  const pid_t pid = spawn(argv, log);
  if (pid <= 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::error_code ignored;
  fs::remove(log, ignored);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint16_t free_port() {
  auto listener = platform::tcp_listen("127.0.0.1", 0);
  return listener ? listener->local_port() : 0;
}

bool wait_for_banner(Peer& peer, std::uint16_t port, const std::string& prefix) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && peer.running()) {
    auto tcp = platform::tcp_connect("127.0.0.1", port, std::chrono::seconds(1));
    if (tcp) {
      (void)tcp->set_read_timeout(std::chrono::seconds(5));
      char buffer[256];
      auto n = tcp->read(buffer, sizeof buffer);
      if (n && std::string(buffer, *n).starts_with(prefix)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TestPki make_test_pki(const fs::path& dir) {
  TestPki pki{dir / "ca.pem", dir / "server.pem", dir / "server.key", dir / "other-ca.pem"};
  const std::string ca_key = (dir / "ca.key").string();
  const std::string csr = (dir / "server.csr").string();
  const std::string ext = (dir / "server.ext").string();
  write_bytes(ext, "subjectAltName=IP:127.0.0.1\n");
  run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key,
               "-out", pki.ca.string(), "-days", "2", "-subj", "/CN=varnek test CA"});
  run_program({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
               pki.server_key.string(), "-out", csr, "-subj", "/CN=127.0.0.1"});
  run_program({"openssl", "x509", "-req", "-in", csr, "-CA", pki.ca.string(), "-CAkey", ca_key,
               "-CAcreateserial", "-out", pki.server_cert.string(), "-days", "2", "-extfile", ext});
  run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
               (dir / "other-ca.key").string(), "-out", pki.other_ca.string(), "-days", "2",
               "-subj", "/CN=varnek other CA"});
  return pki;
}

}  // namespace varnek::testing
