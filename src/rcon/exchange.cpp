#include "rcon/exchange.h"

#include <array>
#include <chrono>
#include <cstdint>

#include "common/utf8.h"
#include "rcon/login.h"
#include "rcon/packet.h"
#include "rcon/response_assembly.h"

namespace varnek::rcon {

namespace {

std::string chosen_command(const RconConfig& config, std::string_view command) {
  const std::string_view trimmed = trim_unicode_white_space(command);
  if (!trimmed.empty()) return std::string(trimmed);
  return location_command(config.player_name);
}

// Collects the answer to sequence number 0 until it is complete or 3 s have passed.
Result<std::string> collect_answer(platform::UdpSocket& socket) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::array<char, kReceiveBufferSize> buffer{};
  ResponseAssembly answer;
  while (std::chrono::steady_clock::now() < deadline) {
    auto received = socket.receive(buffer.data(), buffer.size());
    if (!received) return make_error("recv: " + received.error());
    if (received->timed_out) continue;
    const auto response = read_command_response(std::string_view(buffer.data(), received->size));
    if (!response || response->sequence != 0) continue;
    if (auto done = answer.add(*response)) return std::move(*done);
  }
  return answer.timed_out();
}

}  // namespace

Result<std::string> rcon_run_command(const RconConfig& config, std::string_view command) {
  auto socket = rcon_open_socket(config);
  if (!socket) return make_error("connect: " + socket.error());
  if (auto login = rcon_login(*socket, config.password); !login) {
    return make_error("login: " + login.error());
  }
  if (auto sent = send_be_packet(*socket, command_payload(0, chosen_command(config, command)));
      !sent) {
    return make_error("command: send: " + sent.error());
  }
  auto answer = collect_answer(*socket);
  if (!answer) return make_error("command: " + answer.error());
  return answer;
}

}  // namespace varnek::rcon
