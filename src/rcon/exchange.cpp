#include "rcon/exchange.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utf8.h"
#include "rcon/login.h"
#include "rcon/packet.h"

namespace varnek::rcon {

namespace {

struct Part {
  std::uint8_t index = 0;
  std::string bytes;
};

// The parts received so far, in order of arrival.
struct Answer {
  std::vector<Part> parts;
  bool multi_part_seen = false;
  std::size_t expected = 0;  // stated by the most recent multi-part datagram

  bool has_part(std::uint8_t index) const {
    return std::any_of(parts.begin(), parts.end(),
                       [index](const Part& part) { return part.index == index; });
  }

  Error truncated() const {
    return make_error("response truncated: got " + std::to_string(parts.size()) + " of " +
                      std::to_string(expected) + " packets");
  }

  std::string text() && {
    std::stable_sort(parts.begin(), parts.end(),
                     [](const Part& a, const Part& b) { return a.index < b.index; });
    std::string joined;
    for (const Part& part : parts) joined.append(part.bytes);
    return utf8_lossy(joined);
  }
};

std::string chosen_command(const RconConfig& config, std::string_view command) {
  const std::string_view trimmed = trim_unicode_white_space(command);
  if (!trimmed.empty()) return std::string(trimmed);
  return location_command(config.player_name);
}

// Collects the answer to sequence number 0 until it is complete or 3 s have passed.
Result<std::string> collect_answer(platform::UdpSocket& socket) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::array<char, kReceiveBufferSize> buffer{};
  Answer answer;
  while (std::chrono::steady_clock::now() < deadline) {
    auto received = socket.receive(buffer.data(), buffer.size());
    if (!received) return make_error("recv: " + received.error());
    if (received->timed_out) continue;
    const std::string_view datagram(buffer.data(), received->size);
    if (!is_be_frame(datagram) || datagram.size() < 9) continue;
    if (static_cast<std::uint8_t>(datagram[7]) != kCommandType || datagram[8] != 0) continue;
    if (datagram.size() >= 12 && datagram[9] == 0) {
      const auto index = static_cast<std::uint8_t>(datagram[11]);
      // A part that arrives again must not stand in for one still missing.
      if (answer.has_part(index)) continue;
      answer.expected = static_cast<std::uint8_t>(datagram[10]);
      answer.multi_part_seen = true;
      answer.parts.push_back({index, std::string(datagram.substr(12))});
      if (answer.parts.size() >= answer.expected) return std::move(answer).text();
      continue;
    }
    answer.parts.push_back({0, std::string(datagram.substr(9))});
    if (!answer.multi_part_seen || answer.parts.size() >= answer.expected) {
      return std::move(answer).text();
    }
    return answer.truncated();
  }
  if (answer.parts.empty()) return make_error("no response within 3s");
  return answer.truncated();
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
