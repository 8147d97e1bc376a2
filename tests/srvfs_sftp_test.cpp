// The SFTP backend against OpenSSH's sshd on loopback, with its own configuration, a generated
// host key and password authentication. Password logins need a system account that sshd can
// check, so the setup makes one for the run when it runs as root (removed at the end); without
// root the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "dispatch_call.h"
#include "srvfs/backend.h"
#include "srvfs/listing_limits.h"
#include "srvfs/sftp_backend.h"
#include "srvfs/ssh_session.h"
#include "srvfs_peers.h"
#include "srvfs_test_app.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace varnek::srvfs;
using varnek::testing::Peer;
using varnek::testing::PeerDir;
using varnek::testing::utf16le;
using varnek::testing::write_bytes;
using varnek::testing_support::read_file;

namespace {

const std::string kLog = utf16le("X=1 Y=2\nX=3 Y=4\n");  // 32 bytes
const std::string kLarge(200'000, 'b');                  // several SFTP reads
// What the stand-in server of a stalled read writes of the requests it left unanswered.
constexpr const char* kStalledReadLog = "stalled-read-requests.log";

class Sshd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::getuid() != 0) {
      skip_reason_ = "password logins to sshd need a system account: run as root";
      return;
    }
    dir_ = new PeerDir("varnek-sshd");
    const fs::path d = dir_->path();
    // The account's shell runs one command only, the stand-in server that a stalled read is
    // forced to (sshd hands it "-c stalled-read"); anything else it takes and answers nothing,
    // which is all the stalled server needs. The SFTP sessions are sshd's own.
    const fs::path shell = d / "shell";
    write_bytes(shell,
                "#!/bin/sh\nif [ \"$1\" = -c ] && [ \"$2\" = stalled-read ]; then\n"
                "  exec /usr/bin/python3 " VARNEK_SOURCE_DIR "/tests/srvfs_stalled_sftp.py " +
                    (d / kStalledReadLog).string() + "\nfi\nexec cat >/dev/null\n");
    fs::permissions(shell, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    account_ = new varnek::testing::RunAccount("varnek-sftp", shell);
    if (!account_->failure().empty()) {
      skip_reason_ = account_->failure();
      return;
    }
    const fs::path logs = d / "home" / "logs";
    write_bytes(logs / "a.log", kLog);
    write_bytes(logs / "large.log", kLarge);
    write_bytes(logs / "b.LOG", "x");
    write_bytes(logs / "notes.txt", "x");
    write_bytes(logs / "empty.log", "");
    fs::create_directories(logs / "d.log");
    fs::create_symlink("a.log", logs / "c.log");
    write_bytes(d / "home" / "home.log", "in the start folder\n");
    for (const auto& entry : fs::recursive_directory_iterator(d)) {
      if (entry.is_symlink()) continue;
      fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read,
                      fs::perm_options::add);
    }
    varnek::testing::run_program(
        {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (d / "host_key").string()});
    // A second host key, of a type the client asks for only after Ed25519 by default.
    varnek::testing::run_program({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-f",
                                  (d / "host_key_rsa").string()});
    std::error_code ignored;
    fs::create_directories("/run/sshd", ignored);
    port_ = varnek::testing::free_port();
    write_bytes(d / "sshd_config",
                "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                    (d / "host_key").string() + "\nHostKey " + (d / "host_key_rsa").string() +
                    "\nHostKeyAlgorithms +ssh-rsa\nPidFile " + (d / "sshd.pid").string() +
                    "\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                    "PubkeyAuthentication no\nPermitRootLogin no\nAllowUsers " +
                    account_->name() + "\nStrictModes no\nSubsystem sftp internal-sftp -d " +
                    (d / "home").string() + "\n");
    server_ =
        new Peer({"/usr/sbin/sshd", "-f", (d / "sshd_config").string(), "-D", "-e"}, d / "out.log");
    if (!varnek::testing::wait_for_banner(*server_, port_, "SSH-2.0")) {
      failed_start_ = "sshd did not start: " + server_->output();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    delete account_;
    delete dir_;
  }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(failed_start_.empty()) << failed_start_;
    keys_ = dir_->path() / ("known-" + std::to_string(counter_++));
  }

  SrvFsConfig config(std::string log_dir = "logs") const {
    SrvFsConfig c;
    c.protocol = SrvFsProtocol::Sftp;
    c.log_dir = std::move(log_dir);
    c.host = "127.0.0.1";
    c.port = port_;
    c.user = account_->name();
    c.password = account_->password();
    return c;
  }
  std::unique_ptr<SrvFsBackend> backend(const SrvFsConfig& c) const {
    auto b = open_backend(c, {keys_});
    EXPECT_TRUE(b);
    return std::move(b).value();
  }

  // A second sshd with this one's keys, account and settings, but for those of options.
  static std::unique_ptr<Peer> another_sshd(const std::string& name, std::uint16_t port,
                                            const std::vector<std::string>& options) {
    const fs::path d = dir_->path();
    std::vector<std::string> argv = {"/usr/sbin/sshd",
                                     "-f",
                                     (d / "sshd_config").string(),
                                     "-D",
                                     "-e",
                                     "-p",
                                     std::to_string(port),
                                     "-o",
                                     "PidFile=" + (d / (name + ".pid")).string()};
    for (const std::string& option : options) {
      argv.push_back("-o");
      argv.push_back(option);
    }
    return std::make_unique<Peer>(argv, d / (name + ".log"));
  }

  static inline PeerDir* dir_ = nullptr;
  static inline Peer* server_ = nullptr;
  static inline varnek::testing::RunAccount* account_ = nullptr;
  static inline std::uint16_t port_ = 0;
  static inline std::string skip_reason_;
  static inline std::string failed_start_;
  static inline int counter_ = 0;
  fs::path keys_;
};

TEST_F(Sshd, TestsListsAndTails) {
  auto b = backend(config());
  auto tested = b->test_connection();
  EXPECT_TRUE(tested) << tested.error();

  auto listed = b->list_logs();
  ASSERT_TRUE(listed) << listed.error();
  // b.LOG has the wrong case, d.log is a folder and c.log a link: only regular files count.
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].name, "a.log");
  EXPECT_EQ((*listed)[0].size, kLog.size());
  ASSERT_TRUE((*listed)[0].modified);
  EXPECT_EQ((*listed)[0].modified->size(), 20u);
  EXPECT_EQ((*listed)[1].name, "empty.log");
  EXPECT_EQ((*listed)[2].name, "large.log");

  EXPECT_EQ(*b->tail_log("a.log", 0), (SrvFsTailChunk{32, 32, "X=1 Y=2\nX=3 Y=4\n"}));
  EXPECT_EQ(*b->tail_log("a.log", 17), (SrvFsTailChunk{32, 32, "X=3 Y=4\n"}));
  EXPECT_EQ(*b->tail_log("empty.log", 0), (SrvFsTailChunk{0, 0, ""}));
  auto large = b->tail_log("large.log", 0);
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(large->next_offset, kLarge.size());
  EXPECT_EQ(large->text, kLarge);

  // The first key seen was remembered: a second operation meets the same key.
  std::ifstream remembered(keys_);
  std::string address, type;
  remembered >> address >> type;
  EXPECT_EQ(address, "127.0.0.1:" + std::to_string(port_));
  EXPECT_EQ(type, "ssh-ed25519");
  EXPECT_TRUE(backend(config())->test_connection());
}

TEST_F(Sshd, BlankFolderIsTheStartingFolder) {
  auto b = backend(config("  "));
  auto listed = b->list_logs();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "home.log");
  auto home = b->tail_log("home.log", 0);
  ASSERT_TRUE(home) << home.error();
  EXPECT_EQ(home->text, "in the start folder\n");
  // A trailing slash is not doubled.
  auto slashed = backend(config("logs/"))->tail_log("a.log", 16);
  ASSERT_TRUE(slashed) << slashed.error();
  EXPECT_EQ(slashed->text, "X=3 Y=4\n");
}

TEST_F(Sshd, FailuresNameTheirStep) {
  auto missing = backend(config())->tail_log("none.log", 0);
  EXPECT_EQ(missing.error(), "stat logs/none.log failed: [SFTP(2)] no such file");

  auto on_file = backend(config("logs/a.log"));
  EXPECT_TRUE(on_file->test_connection());
  auto listing = on_file->list_logs();
  ASSERT_FALSE(listing);
  EXPECT_TRUE(listing.error().starts_with("readdir logs/a.log failed: ")) << listing.error();

  SrvFsConfig wrong = config();
  wrong.password = "wrong";
  auto denied = backend(wrong)->test_connection();
  ASSERT_FALSE(denied);
  EXPECT_TRUE(denied.error().starts_with("SSH auth failed: [Session(-18)]")) << denied.error();

  SrvFsConfig nul = config();
  nul.password = std::string("se\0cret", 7);
  EXPECT_EQ(backend(nul)->test_connection().error(),
            "SSH auth failed: [Session(-34)] provided data contained a nul byte and could not be "
            "used as as string");

  SrvFsConfig named = config();
  named.host = "sftp.example";
  EXPECT_EQ(backend(named)->test_connection().error(),
            "bad host:port: invalid socket address syntax");

  EXPECT_EQ(backend(config())->tail_log("../x.log", 0).error(), "invalid filename: ../x.log");
}

TEST_F(Sshd, AChangedHostKeyIsRefused) {
  const std::string address = "127.0.0.1:" + std::to_string(port_);
  // An ed25519 key of another server, remembered for this address.
  write_bytes(
      keys_,
      "# accepted keys\n" + address +
          " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n");
  auto refused = backend(config())->test_connection();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("SSH handshake failed: [Session(-46)] the host key of " +
                                          address + " has changed"))
      << refused.error();
  // The remembered key stays as it was.
  const std::string text = read_file(keys_);
  EXPECT_EQ(text.find("AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl"),
            text.find(address) + address.size() + 13);
}

// A server that holds the RSA key accepted before and an Ed25519 key besides is asked for the
// RSA key first, and shows it.
TEST_F(Sshd, TheRememberedKeyTypeIsAskedForFirst) {
  const std::string address = "127.0.0.1:" + std::to_string(port_);
  std::string type, blob;
  std::ifstream(dir_->path() / "host_key_rsa.pub") >> type >> blob;
  ASSERT_EQ(type, "ssh-rsa");
  const std::string remembered = address + " ssh-rsa " + blob + "\n";
  write_bytes(keys_, remembered);
  auto tested = backend(config())->test_connection();
  EXPECT_TRUE(tested) << tested.error();
  EXPECT_EQ(read_file(keys_), remembered);
}

bool library_signs_rsa_with_sha2() {
  LIBSSH2_SESSION* session = libssh2_session_init();
  const char** algorithms = nullptr;
  const int count = libssh2_session_supported_algs(session, LIBSSH2_METHOD_HOSTKEY, &algorithms);
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || std::string(algorithms[i]) == "rsa-sha2-512";
  if (count > 0) libssh2_free(session, static_cast<void*>(algorithms));
  libssh2_session_free(session);
  return found;
}

// The RSA key accepted before is the same key whatever signature the server makes with it and
// whatever word the line gives it; a key of another type is never taken for it.
TEST_F(Sshd, TheSameKeyIsTheSameKeyWhateverItsSignature) {
  std::string type, blob;
  std::ifstream(dir_->path() / "host_key_rsa.pub") >> type >> blob;
  ASSERT_EQ(type, "ssh-rsa");
  const std::string labelled =
      "127.0.0.1:" + std::to_string(port_) + " rsa-sha2-512 " + blob + "\n";
  write_bytes(keys_, labelled);
  auto tested = backend(config())->test_connection();
  EXPECT_TRUE(tested) << tested.error();

  // The same keys, the RSA key offered with SHA-2 signatures only, as newer servers do.
  const std::uint16_t port = varnek::testing::free_port();
  auto sha2 = another_sshd("sha2", port, {"HostKeyAlgorithms=rsa-sha2-512,ssh-ed25519"});
  ASSERT_TRUE(varnek::testing::wait_for_banner(*sha2, port, "SSH-2.0")) << sha2->output();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const std::string remembered = address + " ssh-rsa " + blob + "\n";
  write_bytes(keys_, remembered);
  SrvFsConfig c = config();
  c.port = port;
  auto sha2_tested = backend(c)->test_connection();
  if (library_signs_rsa_with_sha2()) {
    EXPECT_TRUE(sha2_tested) << sha2_tested.error();
  } else {
    // This SSH library asks for an RSA key with SHA-1 signatures only, so the server shows its
    // Ed25519 key: nothing ties that key to the one accepted before.
    EXPECT_EQ(
        sha2_tested.error(),
        "SSH handshake failed: [Session(-46)] the host key of " + address +
            " cannot be checked: the server showed a key of type ssh-ed25519, not the ssh-rsa key "
            "accepted before (in " +
            keys_.string() + "; remove that line to accept the new key)");
  }
  EXPECT_EQ(read_file(keys_), remembered);
}

// An SFTP server that takes the request and never answers ends the operation at the time-out.
TEST_F(Sshd, AStalledSftpServerTimesOut) {
  const std::uint16_t port = varnek::testing::free_port();
  auto stalled = another_sshd("stalled", port, {"ForceCommand=cat > /dev/null"});
  ASSERT_TRUE(varnek::testing::wait_for_banner(*stalled, port, "SSH-2.0")) << stalled->output();
  SrvFsConfig c = config();
  c.port = port;
  auto b = open_backend(c, {keys_, std::chrono::seconds(2)});
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)->test_connection().error(),
            "SFTP open failed: [Session(-9)] Connection timed out (os error 110)");
}

// A server that stops answering in the middle of a read: the operation ends at the read's
// time-out, and the session is dropped without asking the server anything more, not even to
// close the file.
TEST_F(Sshd, AStalledReadDropsTheSession) {
  const fs::path log = dir_->path() / kStalledReadLog;
  write_bytes(log, "");
  fs::permissions(log, fs::perms::others_write | fs::perms::group_write, fs::perm_options::add);
  const std::uint16_t port = varnek::testing::free_port();
  auto stalled = another_sshd("stalled-read", port, {"ForceCommand=stalled-read"});
  ASSERT_TRUE(varnek::testing::wait_for_banner(*stalled, port, "SSH-2.0")) << stalled->output();
  SrvFsConfig c = config();
  c.port = port;
  auto b = open_backend(c, {keys_, std::chrono::seconds(2)});
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)->tail_log("a.log", 0).error(),
            "read failed: [Session(-9)] Connection timed out (os error 110)");
  const std::string unanswered = read_file(log);
  EXPECT_NE(unanswered.find("unanswered: READ"), std::string::npos) << unanswered;
  EXPECT_EQ(unanswered.find("CLOSE"), std::string::npos) << unanswered;
}

// A file of accepted keys that cannot be read fails that one operation, and stays as it is.
TEST_F(Sshd, UnreadableHostKeyFileFailsTheOperationOnly) {
  fs::create_directories(keys_ / "inside");
  auto refused = backend(config())->test_connection();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "SSH handshake failed: [Session(-46)] cannot read the accepted host "
            "keys in " +
                keys_.string() + ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(keys_ / "inside"));
  // The next operation, with a readable file, goes through.
  keys_ += "-readable";
  EXPECT_TRUE(backend(config())->test_connection());
}

// Every entry counts towards the bound, also those the listing passes over.
TEST_F(Sshd, AListingEndsAtItsBound) {
  const fs::path many = dir_->path() / "home" / "many";
  fs::create_directories(many);
  for (std::size_t i = 0; i <= kMaxListingEntries; ++i) {
    const std::string name =
        (many / ("e" + std::to_string(i) + (i % 2 ? ".log" : ".txt"))).string();
    ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
  auto listed = backend(config("many"))->list_logs();
  fs::remove_all(many);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "readdir many failed: " + listing_too_many_entries());
}

TEST_F(Sshd, CommandsKeepHostKeysInTheDataFolder) {
  PeerDir data("varnek-sftp-data");
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  auto app = varnek::testing::srvfs_app({varnek::testing::srvfs_profile("s", config())});
  auto answer = varnek::testing::dispatch_call(app, "srvfs_list_logs", {{"profileId", "s"}});
  ASSERT_TRUE(answer->ok) << answer->payload;
  EXPECT_TRUE(answer->payload.starts_with(R"([{"name":"a.log","size":32,"modified":")"));
  EXPECT_TRUE(fs::exists(data.path() / "com.varnek.overlay" / "sftp_known_hosts"));
}

TEST(SftpPaths, FolderAndFileJoining) {
  EXPECT_EQ(sftp_folder_path(" "), ".");
  EXPECT_EQ(sftp_folder_path(" logs"), " logs");
  EXPECT_EQ(sftp_file_path("/srv/logs/", "a.log"), "/srv/logs/a.log");
  EXPECT_EQ(sftp_file_path("C:\\logs\\", "a.log"), "C:\\logs/a.log");
  EXPECT_EQ(sftp_file_path("", "a.log"), "a.log");
  EXPECT_EQ(sftp_file_path("  ", "a.log"), "a.log");
  EXPECT_EQ(sftp_file_path("/", "a.log"), "a.log");
}

// Status 0 (OK) is no failure of the server's: the library's own message tells what went wrong.
TEST(SftpErrors, StatusTexts) {
  EXPECT_EQ(sftp_status_text(2), "[SFTP(2)] no such file");
  EXPECT_EQ(sftp_status_text(3), "[SFTP(3)] permission denied");
  EXPECT_EQ(sftp_status_text(99), "[SFTP(99)] unknown error");
  EXPECT_EQ(sftp_status_text(0), std::nullopt);
}

TEST(SftpPaths, NoServerNeededForAddressErrors) {
  SrvFsConfig c;
  c.protocol = SrvFsProtocol::Sftp;
  c.host = "::1";  // IPv6 must be written in brackets
  auto b = open_backend(c, {});
  EXPECT_EQ((*b)->list_logs().error(), "bad host:port: invalid socket address syntax");
}

}  // namespace
