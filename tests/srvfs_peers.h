// Real servers for the log-file tests, each started by the test on loopback and stopped when
// its object goes: programs in the background, free ports, a test certificate authority.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace varnek::testing {

// A scratch folder that other users can read (servers may run as another user).
class PeerDir : public testing_support::ScratchDir {
 public:
  explicit PeerDir(std::string_view prefix);
};

// A program in the background, its output in a log file; ended (SIGTERM, then waited for)
// when dropped.
class Peer {
 public:
  Peer(std::vector<std::string> argv, std::filesystem::path log);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool running();
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path log_;
};

// A system account for one run of a test program, for a server that checks logins against the
// machine's accounts (sshd's passwords). Its name is the prefix and this process's id, so that
// runs at the same time never share one; its password is made at random for it; it has no home
// and the given shell; it is removed when the object goes. Accounts of the same prefix whose
// process is gone (a run that crashed) are removed when one is made. Needs root.
class RunAccount {
 public:
  RunAccount(std::string_view prefix, const std::filesystem::path& shell);
  ~RunAccount();
  RunAccount(const RunAccount&) = delete;
  RunAccount& operator=(const RunAccount&) = delete;
  // Empty once the account is made with its password; else why it could not be.
  const std::string& failure() const { return failure_; }
  const std::string& name() const { return name_; }
  const std::string& password() const { return password_; }

 private:
  std::string name_;
  std::string password_;
  std::string failure_;
  bool made_ = false;
};

// The User and Group lines of a proftpd configuration: nobody when the tests run as root, else
// the runner's own, since Debian's proftpd would otherwise switch to root.
std::string proftpd_identity();

// Runs a program to its end; true when it exits with status 0.
bool run_program(const std::vector<std::string>& argv);

// A port that was free a moment ago on 127.0.0.1.
std::uint16_t free_port();

// Waits until something on 127.0.0.1:port sends a line starting with prefix, or the peer
// ends. A safety net against a hung start, not a time to assert on.
bool wait_for_banner(Peer& peer, std::uint16_t port, const std::string& prefix);

void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// A certificate authority and a server certificate it signed for the IP address 127.0.0.1,
// plus a second authority that signed nothing of it.
struct TestPki {
  std::filesystem::path ca;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
  std::filesystem::path other_ca;
};
TestPki make_test_pki(const std::filesystem::path& dir);

}  // namespace varnek::testing
