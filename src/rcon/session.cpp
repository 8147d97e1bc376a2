#include "rcon/session.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/utf8.h"
#include "rcon/login.h"
#include "rcon/packet.h"

namespace varnek::rcon {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kBackOff{5000};
constexpr seconds kPollInterval{2};
constexpr seconds kKeepAliveInterval{30};
// Every poll and keep-alive is owed an answer, so a live server sends something every 2 s. A
// server that sends nothing for this long has dropped the session (BattlEye's own drop time):
// a restarted server ignores the commands of a session it does not know, and a host that
// drops datagrams instead of refusing them gives no receive error.
constexpr seconds kSilenceLimit{45};

// The slot's configuration when a session can be opened with it; version is where the slot
// stood when it was looked at.
std::optional<RconConfig> usable_config(RconConfigSlot& slot, std::uint64_t& version) {
  std::lock_guard lock(slot.mutex);
  version = slot.version;
  if (!slot.active || !slot.config || slot.config->host.empty() || slot.config->port == 0) {
    return std::nullopt;
  }
  return *slot.config;
}

// A session is left silently once the target it connected to is no longer the slot's. The
// player name is not compared: a new name takes effect at the next reconnect.
bool target_unchanged(RconConfigSlot& slot, const RconConfig& connected) {
  std::lock_guard lock(slot.mutex);
  return slot.active && slot.config && slot.config->host == connected.host &&
         slot.config->port == connected.port && slot.config->password == connected.password;
}

bool whole_seconds_since(SessionClock::time_point now, SessionClock::time_point then,
                         seconds interval) {
  return std::chrono::duration_cast<seconds>(now - then) >= interval;
}

class Session {
 public:
  Session(const SessionEnvironment& environment, const Regex& pattern, RconConfig config,
          platform::UdpSocket socket)
      : env_(environment),
        pattern_(pattern),
        config_(std::move(config)),
        socket_(std::move(socket)) {
    const SessionClock::time_point now = env_.now();
    last_keep_alive_ = now;
    last_heard_ = now;
    last_poll_ = now - kPollInterval;  // the first poll goes out at once
  }

  // Nothing when the target changed (or stop was requested), else the text it ended with.
  std::optional<std::string> run() {
    while (!env_.stop.stop_requested()) {
      if (!target_unchanged(*env_.slot, config_)) return std::nullopt;
      if (whole_seconds_since(env_.now(), last_heard_, kSilenceLimit)) {
        return "no answer from the server for " + std::to_string(kSilenceLimit.count()) + " s";
      }
      if (auto ended = send_due_commands()) return ended;
      if (auto ended = receive_one()) return ended;
    }
    return std::nullopt;
  }

 private:
  // Each timer restarts at the moment its command fell due, sampled before the send.
  std::optional<std::string> send_due_commands() {
    const SessionClock::time_point poll_check = env_.now();
    if (whole_seconds_since(poll_check, last_poll_, kPollInterval)) {
      auto sent = send_be_packet(socket_,
                                 command_payload(sequence_, location_command(config_.player_name)));
      if (!sent) return "send: " + sent.error();
      ++sequence_;
      last_poll_ = poll_check;
    }
    const SessionClock::time_point keep_alive_check = env_.now();
    if (whole_seconds_since(keep_alive_check, last_keep_alive_, kKeepAliveInterval)) {
      auto sent = send_be_packet(socket_, command_payload(sequence_, {}));
      if (!sent) return "keep-alive: " + sent.error();
      ++sequence_;
      last_keep_alive_ = keep_alive_check;
    }
    return std::nullopt;
  }

  std::optional<std::string> receive_one() {
    auto received = socket_.receive(buffer_.data(), buffer_.size());
    if (!received) return "recv: " + received.error();
    if (received->timed_out) return std::nullopt;
    last_heard_ = env_.now();  // any datagram at all tells that the server is there
    const std::string_view datagram(buffer_.data(), received->size);
    if (!is_be_frame(datagram) || datagram.size() < 9) return std::nullopt;
    const auto type = static_cast<std::uint8_t>(datagram[7]);
    if (type == kServerMessageType) {
      // A lost acknowledgement only makes the server repeat its message.
      (void)send_be_packet(socket_, acknowledge_payload(static_cast<std::uint8_t>(datagram[8])));
    } else if (auto response = read_command_response(datagram)) {
      read_position(*response);
    }
    return std::nullopt;
  }

  // Every command response is examined, whatever it answers; the parts of a multi-part
  // response are matched one by one, never joined.
  void read_position(const CommandResponse& response) {
    const std::string text = utf8_lossy(response.text);
    const bool continued = response.part && response.part->index + 1 < response.part->count;
    const std::optional<RconPosition> position = find_location(pattern_, text, continued);
    // A number beyond the range of a double reads as an infinity, which is no place on the map.
    if (position && std::isfinite(position->x) && std::isfinite(position->y) &&
        std::isfinite(position->z)) {
      env_.report_position(*position);
    }
  }

  const SessionEnvironment& env_;
  const Regex& pattern_;
  const RconConfig config_;
  platform::UdpSocket socket_;
  std::uint8_t sequence_ = 0;
  SessionClock::time_point last_poll_;
  SessionClock::time_point last_keep_alive_;
  SessionClock::time_point last_heard_;  // when the last datagram came
  std::array<char, kReceiveBufferSize> buffer_{};
};

// Connects, logs in and runs one session; the text is why it ended, nothing for a change.
std::optional<std::string> one_session(const SessionEnvironment& environment, const Regex& pattern,
                                       const RconConfig& config) {
  auto socket = rcon_open_socket(config);
  if (!socket) return "connect: " + socket.error();
  if (auto login = rcon_login(*socket, config.password, environment.now); !login) {
    return "login: " + login.error();
  }
  return Session(environment, pattern, config, std::move(socket).value()).run();
}

}  // namespace

void run_rcon_sessions(const SessionEnvironment& environment) {
  auto pattern = Regex::compile(kLocationPattern);
  if (!pattern) {
    environment.log("rcon location regex must compile: " + pattern.error());
    return;
  }
  while (!environment.stop.stop_requested()) {
    std::uint64_t version = 0;
    const std::optional<RconConfig> config = usable_config(*environment.slot, version);
    if (!config) {
      // Nothing to connect to until apply_settings writes the slot again.
      environment.wait_for_change(version);
      continue;
    }
    if (auto ended = one_session(environment, *pattern, *config)) {
      environment.log("[rcon] session ended: " + *ended);
    }
    environment.sleep(kBackOff);
  }
}

}  // namespace varnek::rcon
