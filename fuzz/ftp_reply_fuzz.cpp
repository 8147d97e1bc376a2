// What an FTP server answers on the control connection, read reply after reply by the client
// over a real loopback connection, each reply also read as a passive-mode answer.
#include <memory>

#include "fuzz_input.h"
#include "platform/net.h"
#include "srvfs/ftp_client.h"
#include "srvfs/ftp_parse.h"

using namespace varnek;

namespace {

// Well below what the loopback connection buffers, so that the whole input can be sent before
// the client reads.
constexpr std::size_t kMaxInput = 32 * 1024;

platform::TcpListener& listener() {
  static auto listening = platform::tcp_listen("127.0.0.1", 0);
  fuzz::require(static_cast<bool>(listening), "a loopback listener can be opened");
  return *listening;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  platform::TcpListener& server = listener();
  const platform::SocketAddress address{"127.0.0.1", server.local_port(), false};
  auto client = srvfs::FtpClient::connect(address, platform::Millis(1000), platform::Millis(1000));
  fuzz::require(static_cast<bool>(client), "the client connects");
  {
    auto peer = server.accept();
    fuzz::require(static_cast<bool>(peer), "the listener accepts");
    fuzz::require(static_cast<bool>(peer->write_all(fuzz::as_text(data, size))),
                  "the replies are sent");
  }
  for (;;) {
    auto reply = client->read_reply();
    if (!reply) break;
    fuzz::require(!reply->lines.empty(), "a reply has a line");
    (void)srvfs::invalid_response(*reply);
    (void)srvfs::parse_passive_port(reply->text());
  }
  return 0;
}
