#include "rcon/packet.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "common/utf8.h"

namespace varnek::rcon {

std::uint32_t be_crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed long inputs in pieces.
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

std::string frame_be_packet(std::string_view payload) {
  std::string checked;
  checked.reserve(payload.size() + 1);
  checked.push_back(static_cast<char>(0xFF));
  checked.append(payload);
  const std::uint32_t crc = be_crc32(checked);
  std::string datagram = "BE";
  for (int shift = 0; shift < 32; shift += 8) {
    datagram.push_back(static_cast<char>((crc >> shift) & 0xFF));
  }
  datagram.append(checked);
  return datagram;
}

std::string login_payload(std::string_view password) {
  std::string payload(1, static_cast<char>(kLoginType));
  payload.append(password);
  return payload;
}

std::string command_payload(std::uint8_t sequence, std::string_view command) {
  std::string payload{static_cast<char>(kCommandType), static_cast<char>(sequence)};
  payload.append(command);
  return payload;
}

std::string acknowledge_payload(std::uint8_t sequence) {
  return std::string{static_cast<char>(kServerMessageType), static_cast<char>(sequence)};
}

std::string location_command(std::string_view player_name) {
  const std::string_view name = trim_unicode_white_space(player_name);
  if (name.empty()) return "#Location";
  return "#Location " + std::string(name);
}

bool is_be_frame(std::string_view datagram) {
  return datagram.size() >= 7 && datagram[0] == 'B' && datagram[1] == 'E' &&
         static_cast<std::uint8_t>(datagram[6]) == 0xFF;
}

std::optional<CommandResponse> read_command_response(std::string_view datagram) {
  if (!is_be_frame(datagram) || datagram.size() < 9) return std::nullopt;
  if (static_cast<std::uint8_t>(datagram[7]) != kCommandType) return std::nullopt;
  CommandResponse response;
  response.sequence = static_cast<std::uint8_t>(datagram[8]);
  if (datagram.size() >= 12 && datagram[9] == 0) {
    response.part = CommandResponse::Part{static_cast<std::uint8_t>(datagram[10]),
                                          static_cast<std::uint8_t>(datagram[11])};
    response.text = datagram.substr(12);
  } else {
    response.text = datagram.substr(9);
  }
  return response;
}

Result<platform::UdpSocket> rcon_open_socket(const RconConfig& config) {
  auto socket = platform::udp_connect_ipv4(config.host, config.port);
  if (!socket) return std::move(socket).take_error();
  if (auto timeout = socket->set_read_timeout(kReceiveTimeout); !timeout) {
    return std::move(timeout).take_error();
  }
  return std::move(socket).value();
}

Status send_be_packet(platform::UdpSocket& socket, std::string_view payload) {
  return socket.send(frame_be_packet(payload));
}

}  // namespace varnek::rcon
