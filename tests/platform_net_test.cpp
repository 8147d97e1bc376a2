// Connections the program opens to game and log servers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

#include "platform/net.h"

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

}  // namespace
}  // namespace varnek::platform
