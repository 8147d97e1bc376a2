// The command dispatcher: finds a system command by name and runs it, on the main thread or as
// a task on the runtime.
#pragma once

#include <span>
#include <string_view>

#include "shell/invoke.h"

namespace varnek::app {

enum class RunsOn { MainThread, Task };

struct CommandRow {
  std::string_view name;
  void (*body)(shell::InvokeCall& call);
  RunsOn runs_on;
};

// Every command, in table order.
std::span<const CommandRow> command_table();

// The row of the name, compared whole and case-sensitively; nullptr for an unknown name.
// Allocates nothing.
const CommandRow* find_command(std::string_view name);

// False (and the call untouched) for an unknown name; the shell then answers
// "Command {name} not found". Otherwise the command answers: a main-thread command before
// this returns, a task later. A task reads its own arguments.
bool invoke_handler(shell::InvokeCall& call);

}  // namespace varnek::app
