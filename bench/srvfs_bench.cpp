// Tails of one 4 MiB window of a server log, beside the floor of each way of reaching it: `cat`
// of the same bytes for a local folder, curl fetching the same range from the same loopback
// server for FTP (proftpd) and SFTP (OpenSSH's sshd). The servers are started here. Run as root
// (sshd's password logins need a system account, made for the run) and in a network namespace of
// its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_table.h"
#include "srvfs/backend.h"
#include "srvfs/log_entry.h"
#include "srvfs_peers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using varnek::srvfs::SrvFsConfig;
using varnek::srvfs::SrvFsProtocol;
using varnek::testing::Peer;
using varnek::testing::PeerDir;

constexpr std::size_t kWindow = 4 * 1024 * 1024;
constexpr const char* kLogName = "big.log";
constexpr const char* kFtpUser = "tester";
constexpr const char* kFtpPassword = "secret";
// proftpd's master process sleeps 0.4 s each time a session's process ends, before it accepts
// again. Back to back, every session would wait for a part of that sleep that depends on when
// the previous one ended, which is noise of the server and the same for both clients. A log is
// tailed every few seconds, so each FTP session here starts on a rested server, off the clock.
constexpr std::chrono::milliseconds kFtpServerRest{500};
constexpr int kFtpIterations = 3;

// A dedicated server's log as it writes it: UTF-16LE with its mark, lines of mostly ASCII.
std::string server_log(std::size_t size) {
  const std::string line =
      "2024.05.01-12.34.56: LogSCUM: Player 76561198000000000 location X=-123456.789 "
      "Y=654321.012 Z=1234.5 (Überprüfung ✓)\r\n";
  std::u16string text = u"\uFEFF";
  std::u16string unit_line;
  for (std::size_t i = 0; i < line.size();) {
    // The line is UTF-8 in the source; its two non-ASCII letters are re-encoded by hand.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      unit_line += static_cast<char16_t>(c);
      i += 1;
    } else if (c < 0xE0) {
      unit_line += static_cast<char16_t>(((c & 0x1F) << 6) | (line[i + 1] & 0x3F));
      i += 2;
    } else {
      unit_line += static_cast<char16_t>(((c & 0x0F) << 12) | ((line[i + 1] & 0x3F) << 6) |
                                         (line[i + 2] & 0x3F));
      i += 3;
    }
  }
  while (text.size() * 2 < size) text += unit_line;
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size / 2; ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

// Runs a program and reads all it writes to its standard output, as a tail keeps its window
// in memory. Empty when it cannot be started or fails.
std::string output_of(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  if (spawned == 0) {
    out.reserve(kWindow);
    char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  return out;
}

struct Servers {
  Servers() : dir("varnek-srvfs-bench") {
    logs = dir.path() / "home" / "logs";
    varnek::testing::write_bytes(logs / kLogName, server_log(kWindow));
    start_proftpd();
    start_sshd();
  }

  void start_proftpd() {
    const fs::path d = dir.path();
    const std::string hash = output_of({"openssl", "passwd", "-1", kFtpPassword});
    // Sessions run as nobody when started as root, else as ourselves.
    const bool root = ::getuid() == 0;
    const std::string ids =
        root ? "65534:65534" : std::to_string(::getuid()) + ":" + std::to_string(::getgid());
    varnek::testing::write_bytes(d / "passwd", std::string(kFtpUser) + ":" +
                                                   hash.substr(0, hash.find('\n')) + ":" + ids +
                                                   "::" + (d / "home").string() + ":/bin/sh\n");
    fs::permissions(d / "passwd", fs::perms::owner_read | fs::perms::owner_write);
    ftp_port = varnek::testing::free_port();
    std::string conf = "ServerType standalone\nDefaultServer on\nPort " + std::to_string(ftp_port) +
                       "\nDefaultAddress 127.0.0.1\nPidFile " + (d / "proftpd.pid").string() +
                       "\nScoreboardFile " + (d / "scoreboard").string() +
                       "\nDelayTable none\nWtmpLog off\nUseReverseDNS off\n"
                       "RequireValidShell off\nAuthOrder mod_auth_file.c\nAuthUserFile " +
                       (d / "passwd").string() + "\nTransferLog none\nSystemLog " +
                       (d / "proftpd.log").string() + "\n";
    varnek::testing::write_bytes(d / "proftpd.conf", conf + varnek::testing::proftpd_identity());
    proftpd = std::make_unique<Peer>(
        std::vector<std::string>{"/usr/sbin/proftpd", "-n", "-c", (d / "proftpd.conf").string()},
        d / "proftpd.out");
    if (!varnek::testing::wait_for_banner(*proftpd, ftp_port, "220")) {
      ftp_error = "proftpd did not start";
    }
  }

  void start_sshd() {
    if (::getuid() != 0) {
      sftp_error = "sshd's password logins need a system account: run as root";
      return;
    }
    // The SFTP sessions are sshd's own: the account needs no shell.
    account = std::make_unique<varnek::testing::RunAccount>("varnek-sftp", "/usr/sbin/nologin");
    if (!account->failure().empty()) {
      sftp_error = account->failure();
      return;
    }
    const fs::path d = dir.path();
    // curl reads the password from a file that only we can read (made so before it holds the
    // password), never from its arguments, which every user can see.
    sftp_netrc = d / "netrc";
    varnek::testing::write_bytes(sftp_netrc, "");
    fs::permissions(sftp_netrc, fs::perms::owner_read | fs::perms::owner_write);
    varnek::testing::write_bytes(sftp_netrc, "machine 127.0.0.1 login " + account->name() +
                                                 " password " + account->password() + "\n");
    for (const fs::path& p : {d / "home", logs, logs / kLogName}) {
      fs::permissions(p, fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
    }
    varnek::testing::run_program(
        {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (d / "host_key").string()});
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);
    sftp_port = varnek::testing::free_port();
    varnek::testing::write_bytes(
        d / "sshd_config",
        "Port " + std::to_string(sftp_port) + "\nListenAddress 127.0.0.1\nHostKey " +
            (d / "host_key").string() + "\nPidFile " + (d / "sshd.pid").string() +
            "\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
            "PubkeyAuthentication no\nPermitRootLogin no\nAllowUsers " +
            account->name() + "\nStrictModes no\nSubsystem sftp internal-sftp\n");
    sshd = std::make_unique<Peer>(
        std::vector<std::string>{"/usr/sbin/sshd", "-f", (d / "sshd_config").string(), "-D", "-e"},
        d / "sshd.out");
    if (!varnek::testing::wait_for_banner(*sshd, sftp_port, "SSH-2.0")) {
      sftp_error = "sshd did not start";
    }
  }

  SrvFsConfig config(SrvFsProtocol protocol) const {
    SrvFsConfig c;
    c.protocol = protocol;
    c.host = "127.0.0.1";
    if (protocol == SrvFsProtocol::Local) {
      c.log_dir = logs.string();
    } else if (protocol == SrvFsProtocol::Ftp) {
      c.log_dir = "logs";
      c.port = ftp_port;
      c.user = kFtpUser;
      c.password = kFtpPassword;
    } else {
      c.log_dir = logs.string();
      c.port = sftp_port;
      c.user = account->name();
      c.password = account->password();
    }
    return c;
  }

  PeerDir dir;
  fs::path logs;
  std::unique_ptr<Peer> proftpd;
  // Removed after the server that checks logins against it has stopped.
  std::unique_ptr<varnek::testing::RunAccount> account;
  std::unique_ptr<Peer> sshd;
  fs::path sftp_netrc;
  std::uint16_t ftp_port = 0;
  std::uint16_t sftp_port = 0;
  std::string ftp_error;
  std::string sftp_error;
};

Servers& servers() {
  static Servers instance;
  return instance;
}

// What srvfs_tail_log does on its blocking worker: open the backend, tail, write the answer.
// Stops the clock while the server rests between sessions.
void rest(benchmark::State& state, std::chrono::milliseconds pause) {
  if (pause.count() == 0) return;
  state.PauseTiming();
  std::this_thread::sleep_for(pause);
  state.ResumeTiming();
}

void tail(benchmark::State& state, SrvFsProtocol protocol, const std::string& unavailable,
          std::chrono::milliseconds pause = {}) {
  if (!unavailable.empty()) {
    state.SkipWithError(unavailable.c_str());
    return;
  }
  const SrvFsConfig config = servers().config(protocol);
  const varnek::srvfs::BackendOptions options{servers().dir.path() / "known_hosts"};
  for (auto _ : state) {
    auto backend = varnek::srvfs::open_backend(config, options);
    if (!backend) {
      state.SkipWithError(backend.error().c_str());
      return;
    }
    auto chunk = (*backend)->tail_log(kLogName, 0);
    if (!chunk || chunk->next_offset != kWindow) {
      state.SkipWithError(chunk ? "short window" : chunk.error().c_str());
      return;
    }
    std::string answer = varnek::srvfs::tail_chunk_json(*chunk);
    benchmark::DoNotOptimize(answer);
    rest(state, pause);
  }
}

void fetch(benchmark::State& state, const std::vector<std::string>& argv,
           const std::string& unavailable, std::chrono::milliseconds pause = {}) {
  if (!unavailable.empty()) {
    state.SkipWithError(unavailable.c_str());
    return;
  }
  for (auto _ : state) {
    std::string bytes = output_of(argv);
    if (bytes.size() != kWindow) {
      state.SkipWithError("the reference did not fetch the window");
      return;
    }
    benchmark::DoNotOptimize(bytes);
    rest(state, pause);
  }
}

std::string range() {
  return "0-" + std::to_string(kWindow - 1);
}

void BM_TailLocal(benchmark::State& state) {
  tail(state, SrvFsProtocol::Local, "");
}
void BM_CatLocal(benchmark::State& state) {
  fetch(state, {"cat", (servers().logs / kLogName).string()}, "");
}
void BM_TailFtp(benchmark::State& state) {
  tail(state, SrvFsProtocol::Ftp, servers().ftp_error, kFtpServerRest);
}
void BM_CurlFtp(benchmark::State& state) {
  const Servers& s = servers();
  fetch(state,
        {"curl", "-sS", "--user", std::string(kFtpUser) + ":" + kFtpPassword, "-r", range(),
         "ftp://127.0.0.1:" + std::to_string(s.ftp_port) + "/logs/" + kLogName},
        s.ftp_error, kFtpServerRest);
}
void BM_TailSftp(benchmark::State& state) {
  tail(state, SrvFsProtocol::Sftp, servers().sftp_error);
}
void BM_CurlSftp(benchmark::State& state) {
  const Servers& s = servers();
  fetch(state,
        {"curl", "-sS", "--insecure", "--netrc-file", s.sftp_netrc.string(), "-r", range(),
         "sftp://127.0.0.1:" + std::to_string(s.sftp_port) + (s.logs / kLogName).string()},
        s.sftp_error);
}

BENCHMARK(BM_TailLocal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatLocal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TailFtp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFtpIterations);
BENCHMARK(BM_CurlFtp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFtpIterations);
BENCHMARK(BM_TailSftp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlSftp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  using varnek::bench::Clock;
  // Wall time: the references are other processes, and the servers do half the work.
  return varnek::bench::run_with_table(
      argc, argv,
      {{"tail of a 4 MiB window, local folder", "BM_TailLocal", "BM_CatLocal", "≤ 3×", Clock::Real},
       {"tail of a 4 MiB window, FTP", "BM_TailFtp", "BM_CurlFtp", "≤ 1.25×", Clock::Real},
       {"tail of a 4 MiB window, SFTP", "BM_TailSftp", "BM_CurlSftp", "≤ 1.25×", Clock::Real}});
}
