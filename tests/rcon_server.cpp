#include "rcon_server.h"

#include <zlib.h>

#include <array>
#include <utility>

namespace varnek::rcon_test {

namespace {

std::string two_bytes(std::uint8_t a, std::uint8_t b) {
  return std::string{static_cast<char>(a), static_cast<char>(b)};
}

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

ClientPacket parse(std::string raw) {
  ClientPacket packet;
  packet.raw = std::move(raw);
  const std::string_view bytes = packet.raw;
  if (bytes.size() < 8 || bytes.substr(0, 2) != "BE" ||
      static_cast<std::uint8_t>(bytes[6]) != 0xFF) {
    return packet;
  }
  std::uint32_t stated = 0;
  for (int i = 0; i < 4; ++i) stated |= std::uint32_t(std::uint8_t(bytes[2 + i])) << (8 * i);
  packet.frame_ok = stated == crc_of(bytes.substr(6));
  packet.type = static_cast<std::uint8_t>(bytes[7]);
  if (packet.type == 0x00) {
    packet.body = std::string(bytes.substr(8));
  } else if (bytes.size() >= 9) {
    packet.sequence = static_cast<std::uint8_t>(bytes[8]);
    packet.body = std::string(bytes.substr(9));
  }
  return packet;
}

}  // namespace

std::string frame(std::string_view payload) {
  std::string checked = "\xFF" + std::string(payload);
  const std::uint32_t crc = crc_of(checked);
  std::string out = "BE";
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  return out + checked;
}

std::string login_reply(bool accepted) {
  return two_bytes(0x00, accepted ? 0x01 : 0x00);
}

std::string command_response(std::uint8_t sequence, std::string_view text) {
  return two_bytes(0x01, sequence) + std::string(text);
}

std::string command_part(std::uint8_t sequence, std::uint8_t count, std::uint8_t index,
                         std::string_view text) {
  return two_bytes(0x01, sequence) + two_bytes(0x00, count) +
         std::string(1, static_cast<char>(index)) + std::string(text);
}

std::string server_message(std::uint8_t sequence, std::string_view text) {
  return two_bytes(0x02, sequence) + std::string(text);
}

RconServer::RconServer() {
  auto bound = platform::udp_bind("127.0.0.1", 0);
  if (!bound) return;  // port() stays 0 and every connect fails visibly
  socket_ = std::make_unique<platform::UdpServerSocket>(std::move(bound).value());
  (void)socket_->set_read_timeout(std::chrono::milliseconds(50));
  port_ = socket_->local_port();
  thread_ = std::thread([this] { serve(); });
}

RconServer::~RconServer() {
  close();
}

void RconServer::close() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  socket_.reset();
}

void RconServer::set_login(Login login) {
  std::lock_guard lock(mutex_);
  login_ = login;
}

void RconServer::set_login_replies(std::vector<std::string> raw_datagrams) {
  std::lock_guard lock(mutex_);
  login_replies_ = std::move(raw_datagrams);
}

void RconServer::on_command(CommandScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void RconServer::send_raw(const std::string& datagram) {
  std::lock_guard lock(mutex_);
  if (socket_ && client_) (void)socket_->send_to(datagram, *client_);
}

std::vector<ClientPacket> RconServer::packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

std::vector<ClientPacket> RconServer::packets_of_type(std::uint8_t type) const {
  std::vector<ClientPacket> out;
  for (ClientPacket& packet : packets()) {
    if (packet.type == type && packet.frame_ok) out.push_back(std::move(packet));
  }
  return out;
}

bool RconServer::wait_for(const std::function<bool(const std::vector<ClientPacket>&)>& predicate,
                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return predicate(packets_); });
}

void RconServer::serve() {
  std::array<char, 65536> buffer{};
  while (!stopping_) {
    auto received = socket_->receive_from(buffer.data(), buffer.size());
    if (!received || received->timed_out) continue;
    handle(parse(std::string(buffer.data(), received->size)), received->from);
  }
}

void RconServer::handle(ClientPacket packet, const platform::SocketAddress& from) {
  std::vector<std::string> replies;
  CommandScript script;
  {
    std::lock_guard lock(mutex_);
    client_ = from;
    packets_.push_back(packet);
    if (packet.frame_ok && packet.type == 0x00) {
      if (login_replies_) {
        replies = *login_replies_;
      } else if (login_ != Login::Silent) {
        replies.push_back(frame(login_reply(login_ == Login::Accept)));
      }
    }
    if (packet.frame_ok && packet.type == 0x01) script = script_;
  }
  changed_.notify_all();
  if (script) {
    for (const std::string& payload : script(packet.sequence, packet.body)) {
      replies.push_back(frame(payload));
    }
  }
  for (const std::string& datagram : replies) (void)socket_->send_to(datagram, from);
}

}  // namespace varnek::rcon_test
