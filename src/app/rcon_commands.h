// The administration commands that talk to a game server over RCON, each through its own
// one-shot exchange; neither touches the tracking session.
#pragma once

#include "shell/invoke.h"

namespace varnek::app {

// A server given field by field; nothing is trimmed before the exchange.
void test_rcon(shell::InvokeCall& call);
// An administrator's command to a saved profile, found by exact id.
void admin_rcon_send(shell::InvokeCall& call);

}  // namespace varnek::app
