#include "platform/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/os_error.h"
#include "platform/posix/socket_error.h"
#include "platform/posix/stream_receive.h"

namespace varnek::platform {

namespace {

std::string openssl_error_text(std::string_view fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// A socket BIO over the session's TCP stream that writes with MSG_NOSIGNAL (a peer that went
// away must give an error, not a SIGPIPE that ends the process) and reads as the stream does,
// within its read deadline. It answers BIO_eof once the peer has closed the stream, by which
// OpenSSL tells a closed connection from a failed read.
const TcpStream& stream_of(BIO* bio) {
  return *static_cast<const TcpStream*>(BIO_get_data(bio));
}

int bio_write(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    ssize_t n = ::send(stream_of(bio).fd(), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) errno = socket_error_number(errno);
    return n < 0 ? -1 : static_cast<int>(n);
  }
}

int bio_read(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  const ssize_t n = receive_from_stream(stream_of(bio), data, static_cast<std::size_t>(length));
  if (n == 0 && length > 0) BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  return n < 0 ? -1 : static_cast<int>(n);
}

long bio_ctrl(BIO* bio, int command, long, void*) {
  if (command == BIO_CTRL_EOF) return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bio_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* socket_method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "varnek socket");
    if (m == nullptr) return m;
    BIO_meth_set_write(m, bio_write);
    BIO_meth_set_read(m, bio_read);
    BIO_meth_set_ctrl(m, bio_ctrl);
    BIO_meth_set_create(m, bio_create);
    return m;
  }();
  return method;
}

// "[::1]" as a URL writes it; certificates name the bare address.
std::string bare_host(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace

struct TlsStream::Session {
  explicit Session(TcpStream stream) : tcp(std::move(stream)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    SSL_free(ssl);
    SSL_CTX_free(context);
  }

  // Describes why the last call on ssl failed.
  std::string failure(int result, std::string_view step) {
    int saved_errno = errno;
    int kind = SSL_get_error(ssl, result);
    std::string prefix = std::string(step) + ": ";
    const bool closed_early = kind == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) ==
                                                           SSL_R_UNEXPECTED_EOF_WHILE_READING;
    if (kind == SSL_ERROR_SYSCALL || closed_early) {
      ERR_clear_error();
      if (saved_errno == 0 || closed_early) return prefix + "unexpected end of file";
      return prefix + os_error_text(saved_errno);
    }
    return prefix + openssl_error_text("TLS error " + std::to_string(kind));
  }

  TcpStream tcp;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
};

TlsStream::TlsStream(std::unique_ptr<Session> session) : session_(std::move(session)) {}
TlsStream::TlsStream(TlsStream&&) noexcept = default;
TlsStream& TlsStream::operator=(TlsStream&&) noexcept = default;
TlsStream::~TlsStream() = default;

struct TlsClientConfig::Context {
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() { SSL_CTX_free(ctx); }
  SSL_CTX* ctx = nullptr;
};

Result<TlsClientConfig> TlsClientConfig::create() {
  ERR_clear_error();
  auto context = std::make_shared<Context>();
  context->ctx = SSL_CTX_new(TLS_client_method());
  if (context->ctx == nullptr) {
    return make_error("TLS context: " + openssl_error_text("cannot be created"));
  }
  SSL_CTX_set_min_proto_version(context->ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(context->ctx, SSL_VERIFY_PEER, nullptr);
  // The default paths are where OpenSSL looks for SSL_CERT_FILE / SSL_CERT_DIR first.
  if (SSL_CTX_set_default_verify_paths(context->ctx) != 1) {
    return make_error("TLS trust store: " + openssl_error_text("cannot be loaded"));
  }
  return TlsClientConfig(std::move(context));
}

Result<TlsStream> TlsStream::connect(TcpStream tcp, const std::string& host) {
  auto config = TlsClientConfig::create();
  if (!config) return std::move(config).take_error();
  return connect(std::move(tcp), host, *config);
}

Result<TlsStream> TlsStream::connect(TcpStream tcp, const std::string& host,
                                     const TlsClientConfig& config, const TlsStream* resume) {
  ERR_clear_error();
  auto session = std::make_unique<Session>(std::move(tcp));
  // The session holds its own reference, released by its destructor.
  SSL_CTX_up_ref(config.context_->ctx);
  session->context = config.context_->ctx;
  session->ssl = SSL_new(session->context);
  if (session->ssl == nullptr) {
    return make_error("TLS session: " + openssl_error_text("cannot be created"));
  }
  std::string name = bare_host(host);
  X509_VERIFY_PARAM* param = SSL_get0_param(session->ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An IP address is checked against the certificate's IP entries and is never sent as SNI.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
    ERR_clear_error();
    if (SSL_set_tlsext_host_name(session->ssl, name.c_str()) != 1 ||
        SSL_set1_host(session->ssl, name.c_str()) != 1) {
      return make_error("TLS host name: " + openssl_error_text("not accepted: " + name));
    }
  }
  const BIO_METHOD* method = socket_method();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (bio == nullptr) return make_error("TLS socket: " + openssl_error_text("cannot be wrapped"));
  BIO_set_data(bio, &session->tcp);
  SSL_set_bio(session->ssl, bio, bio);
  if (resume != nullptr) {
    // The latest session of that stream: with TLS 1.3 the tickets arrive after its handshake.
    SSL_SESSION* earlier = SSL_get1_session(resume->session_->ssl);
    if (earlier != nullptr) {
      SSL_set_session(session->ssl, earlier);
      SSL_SESSION_free(earlier);
    }
  }

  errno = 0;
  int result = SSL_connect(session->ssl);
  if (result != 1) {
    long verify = SSL_get_verify_result(session->ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return make_error(std::string("TLS handshake: certificate verify failed: ") +
                        X509_verify_cert_error_string(verify));
    }
    return make_error(session->failure(result, "TLS handshake"));
  }
  return TlsStream(std::move(session));
}

Result<std::size_t> TlsStream::read(void* buffer, std::size_t size) {
  int want = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
  ERR_clear_error();
  errno = 0;
  int n = SSL_read(session_->ssl, buffer, want);
  if (n > 0) return static_cast<std::size_t>(n);
  if (SSL_get_error(session_->ssl, n) == SSL_ERROR_ZERO_RETURN) return std::size_t{0};
  return make_error(session_->failure(n, "TLS read"));
}

void TlsStream::allow_end_without_close_notify() {
  SSL_set_options(session_->ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
}

Status TlsStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    int chunk =
        static_cast<int>(std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max()));
    ERR_clear_error();
    errno = 0;
    int n = SSL_write(session_->ssl, bytes.data(), chunk);
    if (n <= 0) return make_error(session_->failure(n, "TLS write"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status TlsStream::shutdown() {
  ERR_clear_error();
  errno = 0;
  int result = SSL_shutdown(session_->ssl);
  if (result < 0) return make_error(session_->failure(result, "TLS shutdown"));
  return {};
}

}  // namespace varnek::platform
