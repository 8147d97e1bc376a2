// A small FTP client (RFC 959) for one session: replies, commands, the explicit TLS upgrade of
// RFC 4217 and passive-mode data transfers. Error texts are the client's own descriptions,
// which the backend puts its step's prefix in front of.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/net.h"
#include "platform/tls.h"
#include "srvfs/ftp_stream.h"

namespace varnek::srvfs {

struct FtpReply {
  int code = 0;
  // The reply's lines as sent, without their line ends; the first and last carry the code.
  std::vector<std::string> lines;

  // The text after the code, the lines of a multi-line reply joined by line feeds.
  std::string text() const;
  const std::string& last_line() const { return lines.back(); }
};

// "Invalid response: [{code}] {text}"
std::string invalid_response(const FtpReply& reply);

// One passive data connection, from the server's preliminary reply to its closing one.
class FtpTransfer {
 public:
  explicit FtpTransfer(FtpStream stream) : stream_(std::move(stream)) {}

  // Everything the server sends, split into lines at LF (a CR before it dropped), their bytes
  // as sent; empty lines are dropped. A listing beyond the bounds of listing_limits.h fails,
  // with the reading stopped there.
  Result<std::vector<std::string>> read_lines();
  // Up to limit bytes: fewer when the server ends the transfer first.
  struct Bytes {
    std::string data;
    bool ended = false;  // the server ended the transfer
  };
  Result<Bytes> read_up_to(std::size_t limit);
  // A read of the data connection failed (it timed out, or the connection broke): the server
  // may never send the closing reply, which is not worth waiting for then.
  bool broken() const { return broken_; }

 private:
  friend class FtpClient;
  FtpStream stream_;
  bool broken_ = false;
};

class FtpClient {
 public:
  // A TCP connection to the address, with the given connect time-out; a read or write that
  // waits longer than io_timeout, here or on a data connection, fails.
  static Result<FtpClient> connect(const platform::SocketAddress& address, platform::Millis timeout,
                                   platform::Millis io_timeout);

  Result<FtpReply> read_reply();
  // Sends the line (CRLF appended) and reads the reply, which must carry an accepted code.
  Result<FtpReply> command(std::string_view line, std::initializer_list<int> accepted);
  // The greeting's code must be one of accepted.
  Result<FtpReply> expect_reply(std::initializer_list<int> accepted);

  // AUTH TLS, the handshake on the control connection, PBSZ 0 and PROT P: from here on data
  // connections run TLS too, resuming the control connection's session.
  Status secure(const platform::TlsClientConfig& config, const std::string& host);

  // PASV, the data connection, the command and its preliminary reply 125 or 150.
  Result<FtpTransfer> begin_transfer(std::string_view line);
  // Closes the data connection (after the TLS close notification) and reads the closing reply,
  // which alone tells a complete transfer (226 or 250) from one cut short: a server may end a
  // TLS data connection without the close notification.
  Result<FtpReply> end_transfer(FtpTransfer transfer);

  // Every reply the server owes has been read, so the next reply read answers the next command.
  // A reply that could not be read, or a transfer left without its closing reply, puts the
  // session out of step for good.
  bool in_step() const { return replies_due_ == 0; }

 private:
  FtpClient(FtpStream stream, platform::SocketAddress peer, platform::Millis io_timeout)
      : stream_(std::move(stream)), peer_(std::move(peer)), io_timeout_(io_timeout) {}
  Result<std::string> read_line();

  FtpStream stream_;
  platform::SocketAddress peer_;
  platform::Millis io_timeout_;
  std::size_t replies_due_ = 1;  // the greeting
  std::string buffer_;
  // Set once the control connection is secured: how data connections are secured.
  std::optional<platform::TlsClientConfig> tls_;
  std::string tls_host_;
};

}  // namespace varnek::srvfs
