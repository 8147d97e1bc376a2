#include "shell/call_path.h"

#include "shell/app.h"
#include "shell/capability.h"
#include "shell/page_commands.h"

namespace varnek::shell {

void dispatch_call(InvokeCall call) {
  App& app = *call.app;
  const CommandAuthority& authority = app.authority();
  if (is_page_command_name(call.name)) {
    if (Status allowed = authority.check(call.name, call.window_label, call.url); !allowed) {
      call.reply.reject(allowed.error());
      return;
    }
    if (!run_page_command(call)) call.reply.reject("Command " + call.name + " not found");
    return;
  }
  // A bare name reaches the dispatcher only when the set grants it to this window and page. A
  // name that the set does not list is unknown, unless the dispatcher knows it: such a command,
  // left out of the set, is refused as the set refuses.
  if (!authority.grants(call.name) && !app.knows_command(call.name)) {
    call.reply.reject("Command " + call.name + " not found");
    return;
  }
  if (Status allowed = authority.check(call.name, call.window_label, call.url); !allowed) {
    call.reply.reject(allowed.error());
    return;
  }
  const std::string name = call.name;
  Responder reply = call.reply;
  const InvokeHandler& handler = app.invoke_handler();
  if (!handler || !handler(call)) reply.reject("Command " + name + " not found");
}

}  // namespace varnek::shell
