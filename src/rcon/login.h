// The login exchange of BattlEye RCon: one login packet, then up to 3 s for the reply.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "common/result.h"
#include "platform/net.h"

namespace varnek::rcon {

// Errors: "send login: " or "recv login: " with the socket error,
// "auth rejected (bad password)", "no login response within 3s". Server messages that arrive
// meanwhile are ignored and not acknowledged. The 3 s are measured on now.
using LoginClock = std::function<std::chrono::steady_clock::time_point()>;
Status rcon_login(platform::UdpSocket& socket, std::string_view password,
                  const LoginClock& now = std::chrono::steady_clock::now);

}  // namespace varnek::rcon
