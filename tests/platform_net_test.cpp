// Connections the program opens to game and log servers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/net.h"
#include "platform/tls.h"

namespace varnek::platform {
namespace {

// SSH, FTP and RCON clients write a request in several small pieces and then wait for the
// answer. With Nagle's algorithm a piece waits for the peer's delayed acknowledgement, up to
// 40 ms on Linux: a pipelined SFTP read stalled this way for a quarter of its time.
TEST(TcpStreams, AConnectionSendsEachWriteWithoutWaiting) {
  auto listener = tcp_listen("127.0.0.1", 0);
  ASSERT_TRUE(listener) << listener.error();
  auto stream = tcp_connect("127.0.0.1", listener->local_port(), std::chrono::seconds(5));
  ASSERT_TRUE(stream) << stream.error();
  int no_delay = 0;
  socklen_t length = sizeof no_delay;
  ASSERT_EQ(getsockopt(stream->fd(), IPPROTO_TCP, TCP_NODELAY, &no_delay, &length), 0);
  EXPECT_NE(no_delay, 0);
}

// A peer that accepts and then neither reads nor writes: every step that waits on it ends
// when its socket's time-out runs out, and says that it timed out.
TEST(TcpStreams, ASocketTimeOutEndsTheStepAsATimeOut) {
  constexpr Millis kTimeout(100);
  const std::pair<const char*, std::function<std::string(TcpStream)>> steps[] = {
      {"read",
       [](TcpStream tcp) {
         char byte;
         auto n = tcp.read(&byte, 1);
         return n ? std::string("read a byte") : n.error();
       }},
      {"write",
       [](TcpStream tcp) {
         auto written = tcp.write_all(std::string(64 * 1024 * 1024, 'x'));
         return written ? std::string("wrote everything") : written.error();
       }},
      {"TLS handshake",
       [](TcpStream tcp) {
         auto tls = TlsStream::connect(std::move(tcp), "127.0.0.1");
         return tls ? std::string("handshake done") : tls.error();
       }},
  };
  for (const auto& [step, run] : steps) {
    auto listener = tcp_listen("127.0.0.1", 0);
    ASSERT_TRUE(listener) << listener.error();
    auto stream = tcp_connect("127.0.0.1", listener->local_port(), std::chrono::seconds(5));
    ASSERT_TRUE(stream) << stream.error();
    auto peer = listener->accept();
    ASSERT_TRUE(peer) << peer.error();
    ASSERT_TRUE(stream->set_read_timeout(kTimeout));
    ASSERT_TRUE(stream->set_write_timeout(kTimeout));
    const std::string error = run(std::move(stream).value());
    EXPECT_TRUE(error.ends_with("Connection timed out (os error 110)")) << step << ": " << error;
  }
}

}  // namespace
}  // namespace varnek::platform
