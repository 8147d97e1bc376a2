#include "srvfs_peers.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>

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

// The process whose id ends an account's name, when the name is the prefix, a dash and a number.
std::optional<pid_t> run_of(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() <= prefix.size() + 1 || name[prefix.size()] != '-') {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(prefix.size() + 1);
  if (digits.size() > 9 ||
      !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(digits)));
}

// Removes the accounts of the prefix whose run has ended without removing them.
void remove_accounts_of_ended_runs(std::string_view prefix) {
  std::vector<std::string> ended;
  ::setpwent();
  while (const passwd* entry = ::getpwent()) {
    const auto pid = run_of(entry->pw_name, prefix);
    if (pid && ::kill(*pid, 0) != 0 && errno == ESRCH) ended.emplace_back(entry->pw_name);
  }
  ::endpwent();
  for (const std::string& name : ended) run_program({"/usr/sbin/userdel", name});
}

std::string random_password() {
  unsigned char bytes[18];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
  std::string out;
  for (const unsigned char byte : bytes) {
    out += "0123456789abcdef"[byte >> 4];
    out += "0123456789abcdef"[byte & 15];
  }
  return out;
}

// Sets the password through chpasswd's standard input, never its arguments, which any user
// may read while it runs.
bool set_password(const std::string& name, const std::string& password) {
  FILE* in = ::popen("/usr/sbin/chpasswd", "w");
  if (in == nullptr) return false;
  const std::string line = name + ":" + password + "\n";
  const bool written = std::fwrite(line.data(), 1, line.size(), in) == line.size();
  const int status = ::pclose(in);
  return written && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

RunAccount::RunAccount(std::string_view prefix, const fs::path& shell)
    : name_(std::string(prefix) + "-" + std::to_string(::getpid())), password_(random_password()) {
  if (::geteuid() != 0) {
    failure_ = "the account " + name_ + " can be made by root only";
    return;
  }
  remove_accounts_of_ended_runs(prefix);
  made_ =
      run_program({"/usr/sbin/useradd", "-M", "-d", "/nonexistent", "-s", shell.string(), name_});
  if (!made_) {
    failure_ = "the account " + name_ + " could not be made";
  } else if (password_.empty() || !set_password(name_, password_)) {
    failure_ = "the account " + name_ + " could not be given a password";
  }
}

RunAccount::~RunAccount() {
  if (made_) run_program({"/usr/sbin/userdel", name_});
}

std::string proftpd_identity() {
  if (::getuid() == 0) return "User nobody\nGroup nogroup\n";
  const passwd* user = ::getpwuid(::getuid());
  const group* group = ::getgrgid(::getgid());
  if (user == nullptr || group == nullptr) return {};
  return std::string("User ") + user->pw_name + "\nGroup " + group->gr_name + "\n";
}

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
