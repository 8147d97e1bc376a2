// The FTP and FTPS backend against real servers on loopback: proftpd (with TLS from a test
// authority) for the main paths, and a scripted pyftpdlib server for the odd habits of others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "dispatch_call.h"
#include "peak_memory.h"
#include "platform/net.h"
#include "srvfs/backend.h"
#include "srvfs/ftp_parse.h"
#include "srvfs/listing_limits.h"
#include "srvfs/tail_window.h"
#include "srvfs_peers.h"
#include "srvfs_test_app.h"

namespace fs = std::filesystem;
using namespace varnek::srvfs;
using varnek::testing::Peer;
using varnek::testing::PeerDir;
using varnek::testing::utf16le;
using varnek::testing::write_bytes;
using namespace std::string_literals;

namespace {

const std::string kLog = utf16le("X=1 Y=2\nX=3 Y=4\n");  // 32 bytes
const std::size_t kBigSize = kTailWindowLimit + 6;

// The files both servers serve: the log folder "logs" under the user's home.
void fill_home(const fs::path& home) {
  write_bytes(home / "home.log", "in the login folder\n");
  write_bytes(home / "logs" / "a.log", kLog);
  write_bytes(home / "logs" / "server.log", "plain UTF-8 log\n");
  write_bytes(home / "logs" / "big.log", std::string(kBigSize, 'a'));
  write_bytes(home / "logs" / "b.LOG", "x");
  write_bytes(home / "logs" / "notes.txt", "x");
  fs::create_directories(home / "logs" / "d.log");
}

std::vector<std::string> names_of(const std::vector<SrvFsLogEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

std::unique_ptr<SrvFsBackend> backend_for(const SrvFsConfig& config,
                                          const BackendOptions& options = {}) {
  auto backend = open_backend(config, options);
  EXPECT_TRUE(backend);
  return std::move(backend).value();
}

// --- proftpd ----------------------------------------------------------------------------------

class Proftpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new PeerDir("varnek-proftpd");
    const fs::path d = dir_->path();
    pki_ = varnek::testing::make_test_pki(d);
    fill_home(d / "home");
    const bool root = ::getuid() == 0;
    // Sessions run as the virtual user's ids: nobody when started as root, else ourselves.
    const std::string uid = root ? "65534" : std::to_string(::getuid());
    const std::string gid = root ? "65534" : std::to_string(::getgid());
    write_bytes(d / "passwd", "tester:" + crypt_md5("secret") + ":" + uid + ":" + gid +
                                  "::" + (d / "home").string() + ":/bin/sh\n");
    fs::permissions(d / "passwd", fs::perms::owner_read | fs::perms::owner_write);
    port_ = varnek::testing::free_port();
    std::string conf =
        "ServerType standalone\nDefaultServer on\nPort " + std::to_string(port_) +
        "\nDefaultAddress 127.0.0.1 127.0.0.2\nPidFile " + (d / "proftpd.pid").string() +
        "\nScoreboardFile " + (d / "scoreboard").string() +
        "\nDelayTable none\nWtmpLog off\nUseReverseDNS off\nRequireValidShell off\n"
        "AuthOrder mod_auth_file.c\nAuthUserFile " +
        (d / "passwd").string() + "\nTransferLog none\nSystemLog " + (d / "system.log").string() +
        "\nLoadModule mod_tls.c\nTLSEngine on\nTLSRequired off\nTLSRSACertificateFile " +
        pki_.server_cert.string() + "\nTLSRSACertificateKeyFile " + pki_.server_key.string() +
        "\nTLSLog " + (d / "tls.log").string() + "\n";
    if (root) conf += "DefaultRoot ~\n";
    write_bytes(d / "proftpd.conf", conf + varnek::testing::proftpd_identity());
    server_ =
        new Peer({"/usr/sbin/proftpd", "-n", "-c", (d / "proftpd.conf").string()}, d / "out.log");
    ready_ = varnek::testing::wait_for_banner(*server_, port_, "220");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << server_->output();
    ::setenv("SSL_CERT_FILE", pki_.ca.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  static std::string crypt_md5(const std::string& password) {
    const fs::path out = dir_->path() / "hash";
    varnek::testing::run_program(
        {"sh", "-c", "openssl passwd -1 '" + password + "' > '" + out.string() + "'"});
    std::string hash;
    std::ifstream(out) >> hash;
    return hash;
  }

  SrvFsConfig config(SrvFsProtocol protocol, std::string log_dir = "logs") const {
    SrvFsConfig c;
    c.protocol = protocol;
    c.log_dir = std::move(log_dir);
    c.host = "127.0.0.1";
    c.port = port_;
    c.user = "tester";
    c.password = "secret";
    return c;
  }

  static inline PeerDir* dir_ = nullptr;
  static inline Peer* server_ = nullptr;
  static inline varnek::testing::TestPki pki_;
  static inline std::uint16_t port_ = 0;
  static inline bool ready_ = false;
};

TEST_F(Proftpd, PlainAndTlsServeTheSameLogs) {
  for (SrvFsProtocol protocol : {SrvFsProtocol::Ftp, SrvFsProtocol::Ftps}) {
    SCOPED_TRACE(std::string(protocol_name(protocol)));
    auto b = backend_for(config(protocol));
    auto tested = b->test_connection();
    EXPECT_TRUE(tested) << tested.error();

    auto listed = b->list_logs();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"a.log", "big.log", "server.log"}));
    EXPECT_EQ((*listed)[0].size, kLog.size());
    ASSERT_TRUE((*listed)[0].modified);
    EXPECT_EQ((*listed)[0].modified->size(), 20u) << *(*listed)[0].modified;
    EXPECT_TRUE((*listed)[0].modified->ends_with("Z"));

    auto first = b->tail_log("a.log", 0);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (SrvFsTailChunk{32, 32, "X=1 Y=2\nX=3 Y=4\n"}));
    EXPECT_EQ(*b->tail_log("a.log", 17), (SrvFsTailChunk{32, 32, "X=3 Y=4\n"}));
    EXPECT_EQ(*b->tail_log("a.log", 32), (SrvFsTailChunk{32, 32, ""}));
    EXPECT_EQ(*b->tail_log("server.log", 0), (SrvFsTailChunk{16, 16, "plain UTF-8 log\n"}));

    // More than one window: exactly 4 MiB, although the server answers the cut transfer
    // with 426; the rest follows in the next call.
    auto big = b->tail_log("big.log", 0);
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(big->next_offset, kTailWindowLimit);
    EXPECT_EQ(big->file_size, kBigSize);
    auto rest = b->tail_log("big.log", big->next_offset);
    ASSERT_TRUE(rest) << rest.error();
    EXPECT_EQ(*rest, (SrvFsTailChunk{kBigSize, kBigSize, "\xE6\x85\xA1\xE6\x85\xA1\xE6\x85\xA1"}));
  }
}

TEST_F(Proftpd, BlankFolderStaysInTheLoginFolder) {
  auto b = backend_for(config(SrvFsProtocol::Ftp, " "));
  auto listed = b->list_logs();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"home.log"}));
  EXPECT_EQ(b->tail_log("home.log", 0)->text, "in the login folder\n");
}

TEST_F(Proftpd, FailuresNameTheirStep) {
  SrvFsConfig wrong = config(SrvFsProtocol::Ftp);
  wrong.password = "wrong";
  EXPECT_EQ(backend_for(wrong)->test_connection().error(),
            "FTP login failed: Invalid response: [530] Login incorrect.");

  auto b = backend_for(config(SrvFsProtocol::Ftp));
  auto missing = b->tail_log("none.log", 0);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("SIZE none.log failed: Invalid response: [550]"))
      << missing.error();
  for (const char* name : {"../home.log", "a.log\r\nDELE a.log"}) {
    EXPECT_EQ(b->tail_log(name, 0).error(), std::string("invalid filename: ") + name);
  }

  auto folder = backend_for(config(SrvFsProtocol::Ftp, "no-such-folder"))->list_logs();
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("cwd to log_dir failed: Invalid response: [550]"))
      << folder.error();

  SrvFsConfig closed = config(SrvFsProtocol::Ftp);
  closed.port = varnek::testing::free_port();
  EXPECT_EQ(backend_for(closed)->test_connection().error(),
            "FTP connect failed: Connection error: Connection refused (os error 111)");
}

TEST_F(Proftpd, TlsChecksTheCertificate) {
  // Signed by an authority this machine does not trust.
  ::setenv("SSL_CERT_FILE", pki_.other_ca.c_str(), 1);
  auto untrusted = backend_for(config(SrvFsProtocol::Ftps))->test_connection();
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with(
      "FTPS upgrade failed: Secure error: TLS handshake: certificate verify failed"))
      << untrusted.error();

  // Trusted, but issued for 127.0.0.1, not for 127.0.0.2.
  ::setenv("SSL_CERT_FILE", pki_.ca.c_str(), 1);
  SrvFsConfig other = config(SrvFsProtocol::Ftps);
  other.host = "127.0.0.2";
  auto mismatch = backend_for(other)->test_connection();
  ASSERT_FALSE(mismatch);
  EXPECT_TRUE(mismatch.error().starts_with("FTPS upgrade failed: Secure error: TLS handshake"))
      << mismatch.error();
}

TEST_F(Proftpd, CommandsReachTheServer) {
  PeerDir data("varnek-ftp-data");
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  auto app = varnek::testing::srvfs_app(
      {varnek::testing::srvfs_profile("ftps", config(SrvFsProtocol::Ftps))});
  auto answer = varnek::testing::dispatch_call(
      app, "srvfs_tail_log", {{"profileId", "ftps"}, {"filename", "a.log"}, {"fromOffset", 16}});
  EXPECT_EQ(*answer, (varnek::shell::Answer{
                         true, R"({"next_offset":32,"file_size":32,"text":"X=3 Y=4\n"})"}));
}

// --- Scripted server --------------------------------------------------------------------------

class OddServer {
 public:
  // With tls, the server runs explicit TLS with a certificate that SSL_CERT_FILE makes trusted
  // while the server runs.
  explicit OddServer(std::vector<std::string> flags, bool tls = false)
      : dir_("varnek-oddftpd"), tls_(tls) {
    fill_home(dir_.path() / "home");
    port_ = varnek::testing::free_port();
    std::vector<std::string> argv = {
        "/usr/bin/python3", std::string(VARNEK_SOURCE_DIR) + "/tests/srvfs_odd_ftpd.py",
        "--port",           std::to_string(port_),
        "--root",           (dir_.path() / "home").string()};
    argv.insert(argv.end(), flags.begin(), flags.end());
    if (tls_) {
      const auto pki = varnek::testing::make_test_pki(dir_.path());
      argv.insert(argv.end(), {"--tls", pki.server_cert.string(), pki.server_key.string()});
      ::setenv("SSL_CERT_FILE", pki.ca.c_str(), 1);
    }
    server_.emplace(argv, dir_.path() / "out.log");
    ready_ = varnek::testing::wait_for_banner(*server_, port_, "220");
  }
  ~OddServer() {
    if (tls_) ::unsetenv("SSL_CERT_FILE");
  }
  OddServer(const OddServer&) = delete;
  OddServer& operator=(const OddServer&) = delete;
  bool ready() const { return ready_; }
  std::string output() { return server_->output(); }

  std::unique_ptr<SrvFsBackend> backend(std::string log_dir = "logs",
                                        const BackendOptions& options = {}) const {
    SrvFsConfig c;
    c.protocol = tls_ ? SrvFsProtocol::Ftps : SrvFsProtocol::Ftp;
    c.log_dir = std::move(log_dir);
    c.host = "127.0.0.1";
    c.port = port_;
    c.user = "tester";
    c.password = "secret";
    return backend_for(c, options);
  }

 private:
  PeerDir dir_;
  bool tls_;
  std::uint16_t port_ = 0;
  std::optional<Peer> server_;
  bool ready_ = false;
};

TEST(FtpOddServers, RefusedMlsdFallsBackToNamesWithSizeAndTime) {
  OddServer server({"--refuse-mlsd", "--long-banner"});
  ASSERT_TRUE(server.ready()) << server.output();
  auto listed = server.backend()->list_logs();
  ASSERT_TRUE(listed) << listed.error();
  // No type test on this path: the folder d.log is listed too, without size or time.
  EXPECT_EQ(names_of(*listed),
            (std::vector<std::string>{"a.log", "big.log", "d.log", "server.log"}));
  EXPECT_EQ((*listed)[0].size, kLog.size());
  ASSERT_TRUE((*listed)[0].modified);
  EXPECT_EQ((*listed)[0].modified->size(), 19u);
  EXPECT_EQ((*listed)[0].modified->at(10), ' ') << *(*listed)[0].modified;
  EXPECT_EQ((*listed)[2], (SrvFsLogEntry{"d.log", 0, std::nullopt}));

  OddServer no_mdtm({"--refuse-mlsd", "--refuse-mdtm"});
  ASSERT_TRUE(no_mdtm.ready()) << no_mdtm.output();
  auto untimed = no_mdtm.backend()->list_logs();
  ASSERT_TRUE(untimed) << untimed.error();
  EXPECT_EQ((*untimed)[0], (SrvFsLogEntry{"a.log", kLog.size(), std::nullopt}));
}

TEST(FtpOddServers, MachineListingLinesAreReadFactByFact) {
  const std::string lines =
      "type=file;size=123;modify=20240101120000; server.log\r\n"
      "type=file;size=7; nomodify.log\r\n"
      "type=file;size=1;modify=20240101120000.123; fraction.log\r\n"
      "type=file;size=1;modify=20240230120000; notadate.log\r\n"
      "type=file;size=5;UNIX.mode=0644;UNIX.uid=x; mode.log\r\n"
      "Type=FILE;Size=+9;modify=19600101000000; old.log\r\n"
      "type=dir;modify=20240101120000; x.log\r\n"
      "type=cdir; .\r\n"
      "type=OS.unix=slink:/x; link.log\r\n"
      "size=; empty-size.log\r\n"
      "\r\n"
      "type=file;size=2; a;b.log\n";
  PeerDir listing("varnek-mlsd");
  write_bytes(listing.path() / "lines", lines);
  OddServer custom({"--mlsd-lines", (listing.path() / "lines").string()});
  ASSERT_TRUE(custom.ready()) << custom.output();
  auto listed = custom.backend()->list_logs();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, (std::vector<SrvFsLogEntry>{
                         {"a;b.log", 2, "1970-01-01T00:00:00Z"},
                         {"fraction.log", 1, "2024-01-01T12:00:00Z"},
                         {"mode.log", 5, "1970-01-01T00:00:00Z"},
                         {"nomodify.log", 7, "1970-01-01T00:00:00Z"},
                         {"old.log", 9, "1970-01-01T00:00:00Z"},
                         {"server.log", 123, "2024-01-01T12:00:00Z"},
                     }));
}

// Names that no tail could open are left out of both listings: a name in another encoding than
// UTF-8 (shown with U+FFFD, it names no file) and one with a NUL, "/", "\" or ".." in it. A
// name list's "./x.log" is x.log.
TEST(FtpOddServers, ListingsLeaveOutNamesNoTailOpens) {
  std::string mlsd = "type=file;size=1; a.log\r\ntype=file;size=2; caf\xC3\xA9.log\r\n";
  std::string nlst = "./a.log\r\nserver.log\r\n";
  for (const std::string& odd :
       {"caf\xE9.log"s, "nul\0.log"s, "sub/x.log"s, "sub\\x.log"s, "x..log"s}) {
    mlsd += "type=file;size=1; " + odd + "\r\n";
    nlst += odd + "\r\n";
  }
  PeerDir lines("varnek-odd-names");
  write_bytes(lines.path() / "mlsd", mlsd);
  write_bytes(lines.path() / "nlst", nlst);
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"--mlsd-lines", (lines.path() / "mlsd").string()}, {"a.log", "caf\xC3\xA9.log"}},
      {{"--refuse-mlsd", "--nlst-lines", (lines.path() / "nlst").string()},
       {"a.log", "server.log"}},
  };
  for (const Case& c : cases) {
    OddServer server(c.flags);
    ASSERT_TRUE(server.ready()) << server.output();
    auto listed = server.backend()->list_logs();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names_of(*listed), c.names) << c.flags[0];
  }
}

// A machine listing that stalls leaves replies owed on its session: the name list runs on a
// session of its own, and answers, also where the server allows one session per address.
TEST(FtpOddServers, AStalledMachineListingFallsBackOnAFreshSession) {
  for (const char* flag : {"--stall-mlsd", "--one-session"}) {
    SCOPED_TRACE(flag);
    OddServer server({"--stall-mlsd", flag});
    ASSERT_TRUE(server.ready()) << server.output();
    auto listed = server.backend("logs", {{}, std::chrono::seconds(2)})->list_logs();
    ASSERT_TRUE(listed) << listed.error();
    // Only the name list lists the folder d.log.
    EXPECT_EQ(names_of(*listed),
              (std::vector<std::string>{"a.log", "big.log", "d.log", "server.log"}));
    EXPECT_EQ((*listed)[0].size, kLog.size());
  }
}

// A reply that comes after its time-out would answer the next command: once a size or a time
// has not come in time, the name list asks nothing more on that session (not even QUIT), and the
// files it has not described yet keep size 0 and no time.
TEST(FtpOddServers, ANameListThatFallsOutOfStepAsksNoMore) {
  struct Case {
    const char* flag;
    std::size_t unanswered;  // commands a silent server leaves unanswered
  };
  for (const Case& c : {Case{"--late-first-size=4", 0}, Case{"--silent-after-nlst", 1}}) {
    SCOPED_TRACE(c.flag);
    OddServer server({"--refuse-mlsd", c.flag});
    ASSERT_TRUE(server.ready()) << server.output();
    auto listed = server.backend("logs", {{}, std::chrono::seconds(2)})->list_logs();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, (std::vector<SrvFsLogEntry>{{"a.log", 0, std::nullopt},
                                                   {"big.log", 0, std::nullopt},
                                                   {"d.log", 0, std::nullopt},
                                                   {"server.log", 0, std::nullopt}}));
    const std::string output = server.output();
    std::size_t unanswered = 0;
    for (std::size_t at = output.find("unanswered: "); at != std::string::npos;
         at = output.find("unanswered: ", at + 1)) {
      ++unanswered;
    }
    EXPECT_EQ(unanswered, c.unanswered) << output;
  }
}

// A server may end a TLS data connection without the close notification: the closing reply on
// the control connection tells a complete transfer from a cut one (426), which stays an error. A
// failed listing names the machine listing's failure too, where it had another cause.
TEST(FtpOddServers, TlsDataConnectionsEndingWithoutTheCloseNotification) {
  OddServer complete({"--data-end-without-close-notify"}, true);
  ASSERT_TRUE(complete.ready()) << complete.output();
  auto b = complete.backend();
  auto listed = b->list_logs();
  ASSERT_TRUE(listed) << listed.error();
  // The machine listing's names: no folder d.log.
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"a.log", "big.log", "server.log"}));
  auto chunk = b->tail_log("server.log", 0);
  ASSERT_TRUE(chunk) << chunk.error();
  EXPECT_EQ(*chunk, (SrvFsTailChunk{16, 16, "plain UTF-8 log\n"}));

  // The tail's transfer ends before its window is full.
  const std::string aborted = "Invalid response: [426] Transfer aborted.";
  struct Case {
    bool refuse_mlsd;
    std::string listing_error;
  };
  const Case cut[] = {
      {false, "NLST failed: " + aborted},
      {true, "NLST failed: " + aborted +
                 " (after MLSD failed: Invalid response: [500] Command \"MLSD\" not understood.)"},
  };
  for (const Case& c : cut) {
    SCOPED_TRACE(c.listing_error);
    std::vector<std::string> flags = {"--data-end-without-close-notify", "--cut-transfers",
                                      "--early-end", "5"};
    if (c.refuse_mlsd) flags.push_back("--refuse-mlsd");
    OddServer server(flags, true);
    ASSERT_TRUE(server.ready()) << server.output();
    auto cut_backend = server.backend();
    auto cut_listing = cut_backend->list_logs();
    ASSERT_FALSE(cut_listing) << names_of(*cut_listing).size();
    EXPECT_EQ(cut_listing.error(), c.listing_error);
    auto cut_tail = cut_backend->tail_log("server.log", 0);
    ASSERT_FALSE(cut_tail) << cut_tail->text;
    EXPECT_EQ(cut_tail.error(), "finalize RETR failed: " + aborted);
  }
}

TEST(FtpOddServers, EarlyEndsPassiveAddressesAndLoginWithoutPassword) {
  // The server ends the transfer after 5 bytes with 226: next_offset counts only those.
  OddServer early({"--early-end", "5", "--masquerade", "10.255.255.1", "--no-password"});
  ASSERT_TRUE(early.ready()) << early.output();
  auto b = early.backend();
  auto chunk = b->tail_log("server.log", 2);
  ASSERT_TRUE(chunk) << chunk.error();
  // Read from offset 2 (not the first window): UTF-16LE.
  EXPECT_EQ(chunk->next_offset, 7u);
  EXPECT_EQ(chunk->file_size, 16u);
  auto next = b->tail_log("server.log", chunk->next_offset);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->next_offset, 11u);  // the odd offset starts one byte earlier
}

// --- A server that never stops talking ---------------------------------------------------------

// An FTP server for one client, written for one fault: its greeting, or each listing it sends,
// goes on with valid lines until the client stops reading (or, so that a client without a bound
// ends too, until kFloodCap bytes have gone out). It counts what each flood got out.
class FloodServer {
 public:
  enum class Flood { Greeting, Listings };
  static constexpr std::size_t kFloodCap = 256 * 1024 * 1024;

  explicit FloodServer(Flood flood) : flood_(flood) {
    auto listener = varnek::platform::tcp_listen("127.0.0.1", 0);
    EXPECT_TRUE(listener) << listener.error();
    if (!listener) return;
    port_ = listener->local_port();
    serving_ = std::thread([this, listener = std::move(listener).value()]() mutable {
      auto control = listener.accept();
      if (control) serve(*control);
    });
  }
  ~FloodServer() {
    if (serving_.joinable()) serving_.join();
  }

  SrvFsConfig config() const {
    SrvFsConfig c;
    c.protocol = SrvFsProtocol::Ftp;
    c.log_dir = "logs";
    c.host = "127.0.0.1";
    c.port = port_;
    c.user = "tester";
    c.password = "secret";
    return c;
  }
  // Waits until the client has gone, then answers the bytes each flood got out, in order.
  std::vector<std::size_t> finish() {
    if (serving_.joinable()) serving_.join();
    return floods_;
  }

 private:
  // Writes copies of line until a write fails or the cap is reached; true when it was reached.
  bool pour(varnek::platform::TcpStream& stream, const std::string& line) {
    std::string block;
    while (block.size() < 64 * 1024) block += line;
    std::size_t sent = 0;
    bool capped = true;
    while (sent < kFloodCap) {
      if (!stream.write_all(block)) {
        capped = false;
        break;
      }
      sent += block.size();
    }
    floods_.push_back(sent);
    return capped;
  }

  static std::optional<std::string> read_command(varnek::platform::TcpStream& stream) {
    std::string line;
    char c;
    for (;;) {
      auto n = stream.read(&c, 1);
      if (!n || *n == 0) return std::nullopt;
      if (c == '\n') break;
      if (c != '\r') line += c;
    }
    return line;
  }

  void serve(varnek::platform::TcpStream& control) {
    (void)control.set_read_timeout(std::chrono::seconds(20));
    (void)control.set_write_timeout(std::chrono::seconds(20));
    if (flood_ == Flood::Greeting) {
      if (pour(control, "220-Welcome to a server with a great deal to say.\r\n")) {
        (void)control.write_all("220 Ready.\r\n");
      }
      return;
    }
    (void)control.write_all("220 Ready.\r\n");
    std::optional<varnek::platform::TcpListener> data;
    while (auto command = read_command(control)) {
      const std::string verb = command->substr(0, command->find(' '));
      std::string answer = "502 Not here.";
      if (verb == "USER") answer = "331 Password, please.";
      if (verb == "PASS") answer = "230 Logged in.";
      if (verb == "TYPE") answer = "200 Binary.";
      if (verb == "CWD") answer = "250 Here.";
      if (verb == "QUIT") answer = "221 Bye.";
      if (verb == "PASV") {
        auto listener = varnek::platform::tcp_listen("127.0.0.1", 0);
        if (listener) {
          const std::uint16_t port = listener->local_port();
          data.emplace(std::move(listener).value());
          answer = "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                   std::to_string(port % 256) + ").";
        }
      }
      if ((verb == "MLSD" || verb == "NLST") && data) {
        (void)control.write_all("150 Here it comes.\r\n");
        auto stream = data->accept();
        data.reset();
        if (!stream) return;
        (void)stream->set_write_timeout(std::chrono::seconds(20));
        const bool capped =
            pour(*stream, verb == "MLSD" ? "type=file;size=1;modify=20240101120000; a.log\r\n"
                                         : "a.log\r\n");
        { auto closing = std::move(stream).value(); }
        answer = capped ? "226 Done." : "426 Transfer aborted.";
      }
      if (!control.write_all(answer + "\r\n") || verb == "QUIT") return;
    }
  }

  Flood flood_;
  std::uint16_t port_ = 0;
  std::vector<std::size_t> floods_;
  std::thread serving_;
};

// What a flood may get out before the client stops reading: the bound on what the client keeps,
// and what the kernel's socket buffers on both sides hold besides.
constexpr std::size_t kMostAFloodGetsOut = 64 * 1024 * 1024;

TEST(FtpFloods, AListingThatNeverEndsFailsWithinItsBound) {
  FloodServer server(FloodServer::Flood::Listings);
  varnek::testing_support::PeakMemory memory;
  auto listed = backend_for(server.config())->list_logs();
  EXPECT_LT(memory.growth(), kMostAFloodGetsOut);
  ASSERT_FALSE(listed);
  // The machine listing is given up at its bound and the name list tried, which ends the same.
  EXPECT_EQ(listed.error(), "NLST failed: " + listing_too_long());
  const std::vector<std::size_t> floods = server.finish();
  ASSERT_EQ(floods.size(), 2u);
  for (std::size_t sent : floods) EXPECT_LT(sent, kMostAFloodGetsOut);
}

TEST(FtpFloods, AGreetingThatNeverEndsFailsTheConnect) {
  FloodServer server(FloodServer::Flood::Greeting);
  varnek::testing_support::PeakMemory memory;
  auto tested = backend_for(server.config())->test_connection();
  EXPECT_LT(memory.growth(), kMostAFloodGetsOut);
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error(), "FTP connect failed: Response contains an invalid syntax");
  const std::vector<std::size_t> floods = server.finish();
  ASSERT_EQ(floods.size(), 1u);
  EXPECT_LT(floods[0], kMostAFloodGetsOut);
}

// The facts end at the blank after their last ";"; the name is the rest of the line, whatever
// it holds. A time may carry a fraction of a second, which is dropped.
TEST(FtpParse, MachineListingNamesAndTimes) {
  struct Case {
    const char* line;
    std::optional<std::string> name;
    std::uint64_t modified_seconds = 0;
  };
  const Case cases[] = {
      {"type=file;modify=20231005123456.789; a.log", "a.log", 1696509296},
      {"type=file;modify=20231005123456.7; a.log", "a.log", 1696509296},
      {"type=file;modify=20231005123456.; a.log", std::nullopt},
      {"type=file;modify=20231005123456.7x; a.log", std::nullopt},
      {"type=file;size=2; a;b.log", "a;b.log"},
      {"type=file;  lead.log", " lead.log"},
      {"type=file; two words; and more.log", "two words; and more.log"},
      {" no-facts.log", "no-facts.log"},
      {"type=file;size=1;no-blank.log", std::nullopt},
  };
  for (const Case& c : cases) {
    auto entry = parse_mlsd_line(c.line);
    ASSERT_EQ(entry.has_value(), c.name.has_value()) << c.line;
    if (!entry) continue;
    EXPECT_EQ(entry->name, *c.name) << c.line;
    EXPECT_EQ(entry->modified_seconds, c.modified_seconds) << c.line;
  }
}

TEST(FtpParse, RepliesOfSizeMdtmAndPasv) {
  EXPECT_EQ(parse_size_reply("213 4194310"), 4194310u);
  EXPECT_EQ(parse_size_reply("213 12  "), 12u);
  EXPECT_EQ(parse_size_reply("213"), std::nullopt);
  EXPECT_EQ(parse_size_reply("213 99999999999999999999"), std::nullopt);
  EXPECT_EQ(parse_mdtm_reply("213 20240101120000"), "2024-01-01 12:00:00");
  EXPECT_EQ(parse_mdtm_reply("213 20240101120000.5"), "2024-01-01 12:00:00");
  EXPECT_EQ(parse_mdtm_reply("213 20241301120000"), std::nullopt);
  EXPECT_EQ(parse_mdtm_reply("213 x20240101120000"), std::nullopt);
  EXPECT_EQ(*parse_passive_port("Entering Passive Mode (127,0,0,1,4,1)."), 1025);
  EXPECT_EQ(*parse_passive_port("=127,0,0,1,200,10"), 51210);
  EXPECT_FALSE(parse_passive_port("Entering Passive Mode (127,0,0,1,4)"));
  EXPECT_FALSE(parse_passive_port("(127,0,0,1,256,1)"));
}

}  // namespace
