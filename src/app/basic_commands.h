// The dispatcher's own three commands: the settings as they are, the click-through state and
// the settings window.
#pragma once

#include "shell/invoke.h"

namespace varnek::app {

void get_settings(shell::InvokeCall& call);
void get_click_through(shell::InvokeCall& call);
void open_settings(shell::InvokeCall& call);

}  // namespace varnek::app
