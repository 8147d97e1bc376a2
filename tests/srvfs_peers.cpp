#include "srvfs_peers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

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

PeerDir::PeerDir(std::string_view prefix) : ScratchDir(prefix) {
  fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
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
  return testing_support::read_file(log_);
}

bool run_program(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv, "/dev/null");
  if (pid <= 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint16_t free_port() {
  auto listener = platform::tcp_listen("127.0.0.1", 0);
  return listener ? listener->local_port() : 0;
}

bool wait_for_banner(Peer& peer, std::uint16_t port, const std::string& prefix) {
  bool seen = false;
  testing_support::eventually([&] {
    if (!peer.running()) return true;
    auto tcp = platform::tcp_connect("127.0.0.1", port, std::chrono::seconds(1));
    if (tcp) {
      (void)tcp->set_read_timeout(std::chrono::seconds(5));
      char buffer[256];
      auto n = tcp->read(buffer, sizeof buffer);
      seen = n && std::string(buffer, *n).starts_with(prefix);
    }
    return seen;
  });
  return seen;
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
