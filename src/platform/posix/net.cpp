#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/os_error.h"
#include "platform/posix/socket_error.h"
#include "platform/posix/stream_receive.h"

namespace varnek::platform {

namespace {

Error last_error() {
  return make_error(os_error_text(errno));
}

std::string resolver_error(int code) {
  if (code == EAI_SYSTEM) return os_error_text(errno);
  return std::string("failed to lookup address information: ") + gai_strerror(code);
}

Status set_timeout(int fd, int option, Millis timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return last_error();
  return {};
}

bool would_block(int e) {
  return e == EAGAIN || e == EWOULDBLOCK;
}

sockaddr_storage to_sockaddr(const SocketAddress& address, socklen_t& length) {
  sockaddr_storage storage{};
  if (address.ipv6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.port);
    inet_pton(AF_INET6, address.ip.c_str(), &v6->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.port);
    inet_pton(AF_INET, address.ip.c_str(), &v4->sin_addr);
    length = sizeof(sockaddr_in);
  }
  return storage;
}

Result<Socket> tcp_connect_with_timeout(const SocketAddress& address, Millis timeout) {
  Socket socket(::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return last_error();
  socklen_t length = 0;
  sockaddr_storage storage = to_sockaddr(address, length);
  int flags = fcntl(socket.fd(), F_GETFL, 0);
  fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK);
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    if (errno != EINPROGRESS) return last_error();
    pollfd p{socket.fd(), POLLOUT, 0};
    int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready == 0) return make_error(os_error_text(ETIMEDOUT));
    if (ready < 0) return last_error();
    int so_error = 0;
    socklen_t so_length = sizeof so_error;
    getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &so_error, &so_length);
    if (so_error != 0) return make_error(os_error_text(so_error));
  }
  fcntl(socket.fd(), F_SETFL, flags);
  // Every protocol spoken over these connections is request and answer, often written in
  // pieces: none of them may wait for the peer's delayed acknowledgement.
  const int on = 1;
  if (setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return last_error();
  return socket;
}

// The descriptor of the next connection, or -1 with errno set.
int accept_connection(int listener) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

Result<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (code != 0) return make_error(resolver_error(code));
  std::vector<SocketAddress> out;
  for (addrinfo* it = list; it != nullptr; it = it->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    SocketAddress address;
    address.port = port;
    if (it->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr, text, sizeof text);
    } else if (it->ai_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(it->ai_addr)->sin6_addr, text,
                sizeof text);
      address.ipv6 = true;
    } else {
      continue;
    }
    address.ip = text;
    out.push_back(std::move(address));
  }
  freeaddrinfo(list);
  return out;
}

Status TcpStream::set_read_timeout(Millis timeout) {
  return set_timeout(socket_.fd(), SO_RCVTIMEO, timeout);
}

Status TcpStream::set_write_timeout(Millis timeout) {
  return set_timeout(socket_.fd(), SO_SNDTIMEO, timeout);
}

ssize_t receive_from_stream(const TcpStream& stream, void* buffer, std::size_t size) {
  for (;;) {
    if (const auto deadline = stream.read_deadline()) {
      const auto left =
          std::chrono::ceil<Millis>(*deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        errno = ETIMEDOUT;
        return -1;
      }
      pollfd p{stream.fd(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
      if (ready < 0 && errno != EINTR) return -1;
      if (ready <= 0) continue;  // interrupted, or the deadline came: looked at again above
    }
    const ssize_t n = ::recv(stream.fd(), buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) errno = socket_error_number(errno);
    return n;
  }
}

Result<std::size_t> TcpStream::read(void* buffer, std::size_t size) {
  const ssize_t n = receive_from_stream(*this, buffer, size);
  if (n < 0) return make_error(os_error_text(errno));
  return static_cast<std::size_t>(n);
}

Status TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(socket_error_number(errno)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status TcpStream::shutdown_both() {
  if (::shutdown(socket_.fd(), SHUT_RDWR) != 0) return last_error();
  return {};
}

Result<TcpStream> tcp_connect(const std::string& host, std::uint16_t port, Millis timeout) {
  auto addresses = resolve(host, port);
  if (!addresses) return std::move(addresses).take_error();
  Error last = make_error("could not resolve to any addresses");
  for (const SocketAddress& address : *addresses) {
    auto socket = tcp_connect_with_timeout(address, timeout);
    if (socket) return TcpStream(std::move(socket).value());
    last = std::move(socket).take_error();
  }
  return last;
}

Result<TcpStream> TcpListener::accept() {
  const int fd = accept_connection(socket_.fd());
  if (fd < 0) return last_error();
  return TcpStream(Socket(fd));
}

Result<std::optional<TcpStream>> TcpListener::accept_unless_out_of_descriptors() {
  const int fd = accept_connection(socket_.fd());
  if (fd >= 0) return std::optional<TcpStream>(TcpStream(Socket(fd)));
  if (errno == EMFILE || errno == ENFILE) return std::optional<TcpStream>();
  return last_error();
}

std::uint16_t TcpListener::local_port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

Result<TcpListener> tcp_listen(const std::string& ipv4, std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return last_error();
  int one = 1;
  setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t length = 0;
  sockaddr_storage storage = to_sockaddr(SocketAddress{ipv4, port, false}, length);
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&storage), length) != 0) return last_error();
  if (::listen(socket.fd(), 128) != 0) return last_error();
  return TcpListener(std::move(socket));
}

Status UdpSocket::set_read_timeout(Millis timeout) {
  return set_timeout(socket_.fd(), SO_RCVTIMEO, timeout);
}

Status UdpSocket::send(std::string_view datagram) {
  for (;;) {
    ssize_t n = ::send(socket_.fd(), datagram.data(), datagram.size(), MSG_NOSIGNAL);
    if (n >= 0) return {};
    if (errno == EINTR) continue;
    return last_error();
  }
}

Result<UdpSocket::Received> UdpSocket::receive(void* buffer, std::size_t size) {
  for (;;) {
    // MSG_TRUNC reports the datagram's whole length, so that a cut one is an error.
    ssize_t n = ::recv(socket_.fd(), buffer, size, MSG_TRUNC);
    if (n > static_cast<ssize_t>(size)) return make_error(os_error_text(EMSGSIZE));
    if (n >= 0) return Received{static_cast<std::size_t>(n), false};
    if (errno == EINTR) continue;
    if (would_block(errno)) return Received{0, true};
    return last_error();
  }
}

Result<UdpSocket> udp_connect_ipv4(const std::string& host, std::uint16_t port) {
  auto socket = udp_bind("0.0.0.0", 0);
  if (!socket) return std::move(socket).take_error();
  auto addresses = resolve(host, port);
  if (!addresses) return std::move(addresses).take_error();
  // Every address is tried on the one IPv4 socket: an IPv6 one fails with the system's own
  // error, which is the answer when nothing else connects.
  Error last = make_error("could not resolve to any addresses");
  for (const SocketAddress& address : *addresses) {
    socklen_t length = 0;
    sockaddr_storage storage = to_sockaddr(address, length);
    if (::connect(socket->fd(), reinterpret_cast<sockaddr*>(&storage), length) == 0) {
      return UdpSocket(std::move(socket).value());
    }
    last = last_error();
  }
  return last;
}

Result<Socket> udp_bind(const std::string& ipv4, std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return last_error();
  socklen_t length = 0;
  sockaddr_storage storage = to_sockaddr(SocketAddress{ipv4, port, false}, length);
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&storage), length) != 0) return last_error();
  return socket;
}

std::uint16_t UdpServerSocket::local_port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

Status UdpServerSocket::set_read_timeout(Millis timeout) {
  return set_timeout(socket_.fd(), SO_RCVTIMEO, timeout);
}

Result<UdpServerSocket::Received> UdpServerSocket::receive_from(void* buffer, std::size_t size) {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    ssize_t n =
        ::recvfrom(socket_.fd(), buffer, size, 0, reinterpret_cast<sockaddr*>(&peer), &length);
    if (n >= 0) {
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
      return Received{static_cast<std::size_t>(n), false,
                      SocketAddress{text, ntohs(peer.sin_port), false}};
    }
    if (errno == EINTR) continue;
    if (would_block(errno)) return Received{0, true, {}};
    return last_error();
  }
}

Status UdpServerSocket::send_to(std::string_view datagram, const SocketAddress& to) {
  socklen_t length = 0;
  sockaddr_storage storage = to_sockaddr(to, length);
  for (;;) {
    ssize_t n = ::sendto(socket_.fd(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&storage), length);
    if (n >= 0) return {};
    if (errno == EINTR) continue;
    return last_error();
  }
}

}  // namespace varnek::platform
