// TCP and UDP sockets with time-outs. Errors carry the system's message followed by
// " (os error N)".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/unique_fd.h"

namespace varnek::platform {

using Millis = std::chrono::milliseconds;

struct SocketAddress {
  std::string ip;  // numeric form
  std::uint16_t port = 0;
  bool ipv6 = false;
};

// Resolves host and port to addresses, in the resolver's order.
Result<std::vector<SocketAddress>> resolve(const std::string& host, std::uint16_t port);

// An owned socket descriptor; closed when dropped.
using Socket = UniqueFd;

class TcpStream {
 public:
  explicit TcpStream(Socket socket) : socket_(std::move(socket)) {}

  Status set_read_timeout(Millis timeout);
  Status set_write_timeout(Millis timeout);
  // From now on no read waits past deadline, a read of a TLS stream over this one neither,
  // however little the peer sends at a time: a whole exchange gets one bound. A read that
  // would is a time-out. Reads then wait until the deadline, whatever the read time-out.
  void set_read_deadline(std::chrono::steady_clock::time_point deadline) {
    read_deadline_ = deadline;
  }
  std::optional<std::chrono::steady_clock::time_point> read_deadline() const {
    return read_deadline_;
  }
  // One read of at most size bytes; 0 means the peer closed. A time-out, of a read here or of
  // a write below, is the error "Connection timed out (os error 110)".
  Result<std::size_t> read(void* buffer, std::size_t size);
  Status write_all(std::string_view bytes);
  Status shutdown_both();
  int fd() const { return socket_.fd(); }

 private:
  Socket socket_;
  std::optional<std::chrono::steady_clock::time_point> read_deadline_;
};

// Tries the resolved addresses in turn, each with the given connect time-out.
Result<TcpStream> tcp_connect(const std::string& host, std::uint16_t port, Millis timeout);

class TcpListener {
 public:
  explicit TcpListener(Socket socket) : socket_(std::move(socket)) {}
  Result<TcpStream> accept();
  // The same, with nothing when no descriptor is left for the connection (EMFILE, ENFILE): that
  // lasts until other descriptors are closed, so trying again at once only spins.
  Result<std::optional<TcpStream>> accept_unless_out_of_descriptors();
  std::uint16_t local_port() const;

 private:
  Socket socket_;
};

// Binds a listening socket to an IPv4 address such as "127.0.0.1".
Result<TcpListener> tcp_listen(const std::string& ipv4, std::uint16_t port);

// A UDP socket connected to one peer.
class UdpSocket {
 public:
  explicit UdpSocket(Socket socket) : socket_(std::move(socket)) {}
  Status set_read_timeout(Millis timeout);
  Status send(std::string_view datagram);
  // One datagram; a time-out is reported as timed_out. A datagram larger than size is an
  // error ("Message too long"), never a cut one.
  struct Received {
    std::size_t size = 0;
    bool timed_out = false;
  };
  Result<Received> receive(void* buffer, std::size_t size);
  int fd() const { return socket_.fd(); }

 private:
  Socket socket_;
};

// Binds 0.0.0.0:0 and connects to the resolved addresses of host in turn until one connect
// succeeds. The socket is IPv4, so a host with no IPv4 address cannot be connected: the answer
// is then the last connect's error.
Result<UdpSocket> udp_connect_ipv4(const std::string& host, std::uint16_t port);

// A UDP socket bound to an IPv4 address, for test servers and listeners.
Result<Socket> udp_bind(const std::string& ipv4, std::uint16_t port);

// A bound UDP socket that answers whoever wrote to it (test servers and listeners).
class UdpServerSocket {
 public:
  explicit UdpServerSocket(Socket socket) : socket_(std::move(socket)) {}
  std::uint16_t local_port() const;
  Status set_read_timeout(Millis timeout);
  struct Received {
    std::size_t size = 0;
    bool timed_out = false;
    SocketAddress from;  // IPv4
  };
  Result<Received> receive_from(void* buffer, std::size_t size);
  Status send_to(std::string_view datagram, const SocketAddress& to);

 private:
  Socket socket_;
};

}  // namespace varnek::platform
