// A TLS client over a connected TCP stream: the system's trust store (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured), certificate verification against the host name (or the IP
// address, when the host is one) and SNI.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/net.h"

namespace varnek::platform {

// A client configuration that several connections share (trust store, lowest version TLS 1.2),
// so that a later connection can resume the session of an earlier one: FTPS servers commonly
// accept a data connection only when it resumes the control connection's session.
class TlsClientConfig {
 public:
  static Result<TlsClientConfig> create();

  struct Context;

 private:
  friend class TlsStream;
  explicit TlsClientConfig(std::shared_ptr<Context> context) : context_(std::move(context)) {}
  std::shared_ptr<Context> context_;
};

class TlsStream {
 public:
  // Runs the handshake over tcp, whose time-outs stay in force for every read and write.
  // Fails when the handshake fails or the peer's certificate does not verify for host.
  static Result<TlsStream> connect(TcpStream tcp, const std::string& host);
  // The same with a shared configuration; with resume, offers that stream's session.
  static Result<TlsStream> connect(TcpStream tcp, const std::string& host,
                                   const TlsClientConfig& config,
                                   const TlsStream* resume = nullptr);

  TlsStream(TlsStream&&) noexcept;
  TlsStream& operator=(TlsStream&&) noexcept;
  ~TlsStream();

  // One read of at most size bytes; 0 means the peer closed the session cleanly. A time-out,
  // or a connection closed without the TLS close notification, is an error ("unexpected end of
  // file"), unless allowed below.
  Result<std::size_t> read(void* buffer, std::size_t size);
  // For a protocol that confirms the end of the data itself, as FTP's closing reply does for a
  // data connection: from now on a connection that the peer closes without the close
  // notification has ended too, and read answers 0. Only such a protocol can tell that end
  // from a connection cut short.
  void allow_end_without_close_notify();
  Status write_all(std::string_view bytes);
  // Sends the close notification; the connection itself closes when the stream is dropped.
  Status shutdown();

  struct Session;

 private:
  explicit TlsStream(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace varnek::platform
