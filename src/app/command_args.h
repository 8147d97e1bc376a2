// Reading a command's arguments from its call, with the dispatcher's argument-error texts:
// "invalid args `{key}` for command `{name}`: {reason}". Each reader answers the error text
// ready to reject the call with. The readers are the shell's, so that its own page commands
// and the system's commands word their argument errors alike.
#pragma once

#include "shell/call_args.h"

namespace varnek::app {

using shell::arg_bool;
using shell::arg_f64;
using shell::arg_optional_bool;
using shell::arg_optional_text;
using shell::arg_optional_value;
using shell::arg_text;
using shell::arg_u16;
using shell::arg_u64;
using shell::arg_value;
using shell::invalid_args;

}  // namespace varnek::app
