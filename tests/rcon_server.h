// A scriptable BattlEye RCon server on 127.0.0.1 for the tests: it records what the client
// sends (checking each datagram's frame and checksum) and answers as the test scripts it. It
// can accept or reject a login, stay silent, split answers into parts sent in any order, send
// server messages and close its port.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace varnek::rcon_test {

// One datagram the client sent.
struct ClientPacket {
  std::string raw;
  bool frame_ok = false;  // "B" "E", a correct checksum, 0xFF
  std::uint8_t type = 0;
  std::uint8_t sequence = 0;  // commands and acknowledgements
  std::string body;           // login: the password; command: its text
};

// Server-side payloads (type byte first), framed by the server when sent.
std::string login_reply(bool accepted);
std::string command_response(std::uint8_t sequence, std::string_view text);
std::string command_part(std::uint8_t sequence, std::uint8_t count, std::uint8_t index,
                         std::string_view text);
std::string server_message(std::uint8_t sequence, std::string_view text);

// "B" "E", CRC-32 of 0xFF and the payload, 0xFF, the payload.
std::string frame(std::string_view payload);

class RconServer {
 public:
  enum class Login { Accept, Reject, Silent };
  // The payloads to send back for one command (sequence number and text); none for silence.
  using CommandScript = std::function<std::vector<std::string>(std::uint8_t, const std::string&)>;

  RconServer();
  ~RconServer();
  RconServer(const RconServer&) = delete;
  RconServer& operator=(const RconServer&) = delete;

  std::uint16_t port() const { return port_; }

  void set_login(Login login);
  // Raw datagrams sent in answer to a login in place of the scripted reply.
  void set_login_replies(std::vector<std::string> raw_datagrams);
  void on_command(CommandScript script);

  // Sends a raw datagram, or a framed payload, to the client that wrote last.
  void send_raw(const std::string& datagram);
  void send(std::string_view payload) { send_raw(frame(payload)); }

  // Closes the port: the client's next receive after a send fails.
  void close();

  std::vector<ClientPacket> packets() const;
  std::vector<ClientPacket> packets_of_type(std::uint8_t type) const;
  // Waits until predicate holds for the packets so far, or the time-out passes.
  bool wait_for(const std::function<bool(const std::vector<ClientPacket>&)>& predicate,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void serve();
  void handle(ClientPacket packet, const platform::SocketAddress& from);

  std::unique_ptr<platform::UdpServerSocket> socket_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Login login_ = Login::Accept;
  std::optional<std::vector<std::string>> login_replies_;
  CommandScript script_;
  std::optional<platform::SocketAddress> client_;
  std::vector<ClientPacket> packets_;
};

}  // namespace varnek::rcon_test
