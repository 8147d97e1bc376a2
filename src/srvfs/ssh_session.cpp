#include "srvfs/ssh_session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/net.h"
#include "platform/os_error.h"
#include "platform/socket_address.h"
#include "platform/tcp_clone.h"
#include "srvfs/host_keys.h"

namespace varnek::srvfs {

namespace {

constexpr platform::Millis kConnectTimeout = std::chrono::seconds(10);

void init_library_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (libssh2_init(0) == 0) std::atexit(libssh2_exit);
  });
}

const char* sftp_status_wording(unsigned long status) {
  switch (status) {
    case LIBSSH2_FX_EOF:
      return "end of file";
    case LIBSSH2_FX_NO_SUCH_FILE:
      return "no such file";
    case LIBSSH2_FX_PERMISSION_DENIED:
      return "permission denied";
    case LIBSSH2_FX_FAILURE:
      return "failure";
    case LIBSSH2_FX_BAD_MESSAGE:
      return "bad message";
    case LIBSSH2_FX_NO_CONNECTION:
      return "no connection";
    case LIBSSH2_FX_CONNECTION_LOST:
      return "connection lost";
    case LIBSSH2_FX_OP_UNSUPPORTED:
      return "operation unsupported";
    case LIBSSH2_FX_INVALID_HANDLE:
      return "invalid handle";
    case LIBSSH2_FX_NO_SUCH_PATH:
      return "no such path";
    case LIBSSH2_FX_FILE_ALREADY_EXISTS:
      return "file already exists";
    case LIBSSH2_FX_WRITE_PROTECT:
      return "file is write protected";
    case LIBSSH2_FX_NO_MEDIA:
      return "no media available";
    case LIBSSH2_FX_NO_SPACE_ON_FILESYSTEM:
      return "no space on filesystem";
    case LIBSSH2_FX_QUOTA_EXCEEDED:
      return "quota exceeded";
    case LIBSSH2_FX_UNKNOWN_PRINCIPAL:
      return "unknown principal";
    case LIBSSH2_FX_LOCK_CONFLICT:
      return "lock conflict";
    case LIBSSH2_FX_DIR_NOT_EMPTY:
      return "directory not empty";
    case LIBSSH2_FX_NOT_A_DIRECTORY:
      return "not a directory";
    case LIBSSH2_FX_INVALID_FILENAME:
      return "invalid filename";
    case LIBSSH2_FX_LINK_LOOP:
      return "link loop";
    default:
      return "unknown error";
  }
}

std::string session_error(int code, std::string_view message) {
  return "[Session(" + std::to_string(code) + ")] " + std::string(message);
}

// A server that went silent, in the words the other backends use for it (the library's own are
// "Timed out waiting on socket").
std::string timed_out() {
  return session_error(LIBSSH2_ERROR_TIMEOUT, platform::os_error_text(ETIMEDOUT));
}

// Whether a host-key algorithm signs with a key of the type its blob names: an RSA key signs
// with SHA-2 as well, where the library knows those algorithms.
bool signs_with(std::string_view algorithm, std::string_view key_type) {
  if (key_type == "ssh-rsa") {
    return algorithm == "ssh-rsa" || algorithm == "rsa-sha2-256" || algorithm == "rsa-sha2-512";
  }
  return algorithm == key_type;
}

// A server may hold host keys of several types and show any one of them: the algorithms of the
// types remembered go first in what this side offers, as OpenSSH does for a known host, so that
// the server shows a key accepted before. A preference the library refuses leaves its own
// order; the host-key check still decides.
void prefer_host_key_types(LIBSSH2_SESSION* session, const std::vector<std::string>& key_types) {
  const char** algorithms = nullptr;
  const int count = libssh2_session_supported_algs(session, LIBSSH2_METHOD_HOSTKEY, &algorithms);
  if (count <= 0) return;
  std::string preferred;
  std::string others;
  for (int i = 0; i < count; ++i) {
    const bool remembered = std::any_of(key_types.begin(), key_types.end(), [&](const auto& type) {
      return signs_with(algorithms[i], type);
    });
    std::string& list = remembered ? preferred : others;
    if (!list.empty()) list += ',';
    list += algorithms[i];
  }
  libssh2_free(session, static_cast<void*>(algorithms));
  if (preferred.empty()) return;
  if (!others.empty()) preferred += "," + others;
  (void)libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY, preferred.c_str());
}

}  // namespace

struct SshSession::State {
  explicit State(platform::TcpStream socket) : tcp(std::move(socket)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (sftp != nullptr) libssh2_sftp_shutdown(sftp);
    if (session != nullptr) {
      // Only a session past its handshake has a peer to say goodbye to.
      if (handshaken) libssh2_session_disconnect(session, "done");
      libssh2_session_free(session);
    }
  }

  std::string last_error() const {
    char* message = nullptr;
    int length = 0;
    const int code = libssh2_session_last_error(session, &message, &length, 0);
    if (code == LIBSSH2_ERROR_TIMEOUT) return timed_out();
    return session_error(code, std::string_view(message ? message : "", message ? length : 0));
  }

  platform::TcpStream tcp;
  // The handle the SSH library works on, a duplicate of tcp's.
  std::optional<platform::TcpStream> library_socket;
  LIBSSH2_SESSION* session = nullptr;
  LIBSSH2_SFTP* sftp = nullptr;
  bool handshaken = false;
};

SshSession::SshSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
SshSession::SshSession(SshSession&&) noexcept = default;
SshSession& SshSession::operator=(SshSession&&) noexcept = default;
SshSession::~SshSession() = default;

Result<SshSession> SshSession::open(const SrvFsConfig& config,
                                    const std::filesystem::path& host_keys_file,
                                    platform::Millis io_timeout) {
  const std::uint16_t port = config.port == 0 ? 22 : config.port;
  const std::string address_text = config.host + ":" + std::to_string(port);
  auto address = platform::parse_socket_address(address_text);
  if (!address) return make_error("bad host:port: " + address.error());
  auto tcp = platform::tcp_connect(address->ip, address->port, kConnectTimeout);
  if (!tcp) return make_error("TCP connect failed: " + tcp.error());
  (void)tcp->set_read_timeout(io_timeout);
  (void)tcp->set_write_timeout(io_timeout);

  init_library_once();
  auto state = std::make_unique<State>(std::move(tcp).value());
  state->session = libssh2_session_init();
  if (state->session == nullptr) {
    return make_error("SSH session init failed: " +
                      session_error(LIBSSH2_ERROR_ALLOC, "the SSH session could not be created"));
  }
  libssh2_session_set_blocking(state->session, 1);
  // The library makes the socket non-blocking and waits for it itself: without a bound of its
  // own it would wait for a silent server without end.
  libssh2_session_set_timeout(state->session, static_cast<long>(io_timeout.count()));
  auto clone = platform::clone_tcp(state->tcp);
  if (!clone) return make_error("clone tcp: " + clone.error());
  state->library_socket = std::move(clone).value();

  if (auto remembered = remembered_key_types(host_keys_file, address_text); !remembered.empty()) {
    prefer_host_key_types(state->session, remembered);
  }
  if (libssh2_session_handshake(state->session, state->library_socket->fd()) != 0) {
    return make_error("SSH handshake failed: " + state->last_error());
  }
  state->handshaken = true;
  std::size_t key_length = 0;
  int key_type = 0;
  const char* key = libssh2_session_hostkey(state->session, &key_length, &key_type);
  auto type_name = key == nullptr ? std::nullopt : blob_key_type(std::string_view(key, key_length));
  if (!type_name) {
    return make_error(
        "SSH handshake failed: " +
        session_error(LIBSSH2_ERROR_KNOWN_HOSTS, "the server showed no usable host key"));
  }
  if (auto accepted = check_host_key(host_keys_file, address_text,
                                     HostKey{*type_name, std::string(key, key_length)});
      !accepted) {
    return make_error("SSH handshake failed: " +
                      session_error(LIBSSH2_ERROR_KNOWN_HOSTS, accepted.error()));
  }

  if (config.user.find('\0') != std::string::npos ||
      config.password.find('\0') != std::string::npos) {
    return make_error(
        "SSH auth failed: " +
        session_error(LIBSSH2_ERROR_INVAL,
                      "provided data contained a nul byte and could not be used as as string"));
  }
  if (libssh2_userauth_password_ex(
          state->session, config.user.data(), static_cast<unsigned>(config.user.size()),
          config.password.data(), static_cast<unsigned>(config.password.size()), nullptr) != 0) {
    return make_error("SSH auth failed: " + state->last_error());
  }
  if (libssh2_userauth_authenticated(state->session) != 1) {
    return make_error("SSH auth completed without authentication");
  }
  return SshSession(std::move(state));
}

Result<LIBSSH2_SFTP*> SshSession::open_sftp() {
  state_->sftp = libssh2_sftp_init(state_->session);
  if (state_->sftp == nullptr) return make_error("SFTP open failed: " + last_failure());
  return state_->sftp;
}

std::optional<std::string> sftp_status_text(unsigned long status) {
  if (status == LIBSSH2_FX_OK) return std::nullopt;
  return "[SFTP(" + std::to_string(status) + ")] " + sftp_status_wording(status);
}

std::string SshSession::failure(int code) {
  if (code == LIBSSH2_ERROR_TIMEOUT) {
    (void)state_->tcp.shutdown_both();
    return timed_out();
  }
  if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && state_->sftp != nullptr) {
    if (auto status = sftp_status_text(libssh2_sftp_last_error(state_->sftp))) return *status;
  }
  return state_->last_error();
}

std::string SshSession::last_failure() {
  return failure(libssh2_session_last_errno(state_->session));
}

}  // namespace varnek::srvfs
