// The BattlEye RCon (protocol version 2) datagram: framing, the payloads the client sends, and
// the first look at what arrives. Stateless: sequence numbers and timers belong to the callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/net.h"
#include "rcon/rcon_config.h"

namespace varnek::rcon {

inline constexpr std::uint8_t kLoginType = 0x00;
inline constexpr std::uint8_t kCommandType = 0x01;
inline constexpr std::uint8_t kServerMessageType = 0x02;

// Every receive uses a buffer of this size; a larger datagram is a receive error.
inline constexpr std::size_t kReceiveBufferSize = 4096;
inline constexpr platform::Millis kReceiveTimeout{500};

// CRC-32 (IEEE 802.3, reflected 0xEDB88320) of the bytes.
std::uint32_t be_crc32(std::string_view bytes);

// "B" "E", the checksum of 0xFF and the payload (least significant byte first), 0xFF, payload.
std::string frame_be_packet(std::string_view payload);

std::string login_payload(std::string_view password);
std::string command_payload(std::uint8_t sequence, std::string_view command);
std::string acknowledge_payload(std::uint8_t sequence);

// "#Location " and the trimmed player name, or "#Location" alone for a blank name.
std::string location_command(std::string_view player_name);

// True for a datagram worth a closer look: at least 7 bytes, "B" "E" and 0xFF at offset 6.
// The checksum is never verified.
bool is_be_frame(std::string_view datagram);

// What a command response (type 0x01) carries. The text points into the datagram.
struct CommandResponse {
  struct Part {
    std::uint8_t count = 0;
    std::uint8_t index = 0;
  };
  std::uint8_t sequence = 0;
  std::optional<Part> part;  // set for a part of a multi-part response
  std::string_view text;
};

// A command response from a valid frame of at least 9 bytes; it is a part of a multi-part
// response when it is at least 12 bytes long and offset 9 holds 0x00.
std::optional<CommandResponse> read_command_response(std::string_view datagram);

// Binds a UDP socket, connects it to the first IPv4 address of the host text (unchanged, not
// trimmed) that accepts, and sets the 500 ms receive time-out.
Result<platform::UdpSocket> rcon_open_socket(const RconConfig& config);

// Frames the payload and sends it as one datagram.
Status send_be_packet(platform::UdpSocket& socket, std::string_view payload);

}  // namespace varnek::rcon
