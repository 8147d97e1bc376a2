// One FTP connection's byte stream, plain TCP or TLS on top of it, with the FTP client's
// error texts: "Connection error: {e}" for the network, "Secure error: {e}" for TLS.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "platform/net.h"
#include "platform/tls.h"

namespace varnek::srvfs {

class FtpStream {
 public:
  explicit FtpStream(platform::TcpStream tcp) : stream_(std::move(tcp)) {}

  // 0: the peer ended the stream.
  Result<std::size_t> read(void* buffer, std::size_t size);
  Status write_all(std::string_view bytes);
  // Runs the TLS handshake on the connection. With control, this is a data connection of that
  // control connection: it offers the control connection's session, and a close without the
  // TLS close notification ends its data, as the transfer's closing reply then confirms or not.
  Status upgrade(const platform::TlsClientConfig& config, const std::string& host,
                 const FtpStream* control = nullptr);
  // The TLS close notification; nothing on a plain stream.
  Status close_notify();

 private:
  std::variant<platform::TcpStream, platform::TlsStream> stream_;
};

// Sets both time-outs of a fresh connection, so that a server that stops answering does not hold
// its worker for ever; a socket that refuses them keeps the defaults.
void set_stream_timeouts(platform::TcpStream& tcp, platform::Millis timeout);

}  // namespace varnek::srvfs
