#include "srvfs/ftp_stream.h"

namespace varnek::srvfs {

namespace {

Error connection_error(std::string text) {
  return make_error("Connection error: " + text);
}
Error secure_error(std::string text) {
  return make_error("Secure error: " + text);
}

}  // namespace

void set_stream_timeouts(platform::TcpStream& tcp, platform::Millis timeout) {
  (void)tcp.set_read_timeout(timeout);
  (void)tcp.set_write_timeout(timeout);
}

Result<std::size_t> FtpStream::read(void* buffer, std::size_t size) {
  if (auto* tcp = std::get_if<platform::TcpStream>(&stream_)) {
    auto n = tcp->read(buffer, size);
    if (!n) return connection_error(n.error());
    return n;
  }
  auto n = std::get<platform::TlsStream>(stream_).read(buffer, size);
  if (!n) return secure_error(n.error());
  return n;
}

Status FtpStream::write_all(std::string_view bytes) {
  if (auto* tcp = std::get_if<platform::TcpStream>(&stream_)) {
    auto written = tcp->write_all(bytes);
    if (!written) return connection_error(written.error());
    return {};
  }
  auto written = std::get<platform::TlsStream>(stream_).write_all(bytes);
  if (!written) return secure_error(written.error());
  return {};
}

Status FtpStream::upgrade(const platform::TlsClientConfig& config, const std::string& host,
                          const FtpStream* control) {
  const platform::TlsStream* earlier =
      control ? std::get_if<platform::TlsStream>(&control->stream_) : nullptr;
  auto tls = platform::TlsStream::connect(std::get<platform::TcpStream>(std::move(stream_)), host,
                                          config, earlier);
  if (!tls) return secure_error(tls.error());
  if (control != nullptr) tls->allow_end_without_close_notify();
  stream_ = std::move(tls).value();
  return {};
}

Status FtpStream::close_notify() {
  auto* tls = std::get_if<platform::TlsStream>(&stream_);
  if (tls == nullptr) return {};
  auto closed = tls->shutdown();
  if (!closed) return secure_error(closed.error());
  return {};
}

}  // namespace varnek::srvfs
