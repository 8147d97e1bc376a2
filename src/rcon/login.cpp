#include "rcon/login.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "rcon/packet.h"

namespace varnek::rcon {

Status rcon_login(platform::UdpSocket& socket, std::string_view password, const LoginClock& now) {
  if (auto sent = send_be_packet(socket, login_payload(password)); !sent) {
    return make_error("send login: " + sent.error());
  }
  const auto deadline = now() + std::chrono::seconds(3);
  std::array<char, kReceiveBufferSize> buffer{};
  while (now() < deadline) {
    auto received = socket.receive(buffer.data(), buffer.size());
    if (!received) return make_error("recv login: " + received.error());
    if (received->timed_out) continue;
    const std::string_view datagram(buffer.data(), received->size);
    if (!is_be_frame(datagram) || datagram.size() < 9) continue;
    if (static_cast<std::uint8_t>(datagram[7]) != kLoginType) continue;
    if (static_cast<std::uint8_t>(datagram[8]) == 0x01) return {};
    return make_error("auth rejected (bad password)");
  }
  return make_error("no login response within 3s");
}

}  // namespace varnek::rcon
