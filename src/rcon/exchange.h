// One complete RCON conversation for the administration commands: its own socket, login, one
// command, the answer reassembled from its parts, and the socket closed again.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "rcon/rcon_config.h"

namespace varnek::rcon {

// The server's answer, untrimmed. A blank command asks for the location of the configured
// player. Errors begin with "connect: ", "login: " or "command: ". Blocks for up to about
// 3.5 s for the login and 3.5 s for the answer; touches no shared state.
Result<std::string> rcon_run_command(const RconConfig& config, std::string_view command);

}  // namespace varnek::rcon
