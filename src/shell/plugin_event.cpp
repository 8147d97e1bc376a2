// plugin:event|* — a page subscribes to events and emits its own.
#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/call_args.h"
#include "shell/events.h"
#include "shell/page_commands.h"

namespace varnek::shell {
namespace {

Result<std::string> event_name(InvokeCall& call) {
  auto name = arg_text(call, "event");
  if (!name) return name;
  if (!valid_event_name(*name))
    return make_error(invalid_args(
        call, "event", "event names may only hold letters, digits, '-', '/', ':' and '_'"));
  return name;
}

std::string payload_of(InvokeCall& call) {
  auto payload = arg_optional_value(call, "payload");
  return payload && *payload ? (*payload)->dump() : "null";
}

void answer(InvokeCall& call, const Status& status) {
  if (status) {
    call.reply.resolve("null");
  } else {
    call.reply.reject(status.error());
  }
}

}  // namespace

bool run_event_command(std::string_view command, InvokeCall& call) {
  if (command == "listen") {
    auto name = event_name(call);
    if (!name) return reject(call, name.error());
    call.reply.resolve(std::to_string(call.app->events().listen(call.window_label, *name)));
  } else if (command == "unlisten") {
    auto id = arg_u64(call, "eventId");
    if (!id) return reject(call, id.error());
    call.app->events().unlisten(call.window_label, *id);
    call.reply.resolve("null");
  } else if (command == "emit") {
    auto name = event_name(call);
    if (!name) return reject(call, name.error());
    answer(call, call.app->emit(*name, payload_of(call)));
  } else if (command == "emit_to") {
    auto target = arg_text(call, "target");
    if (!target) return reject(call, target.error());
    auto name = event_name(call);
    if (!name) return reject(call, name.error());
    answer(call, call.app->emit_to(*target, *name, payload_of(call)));
  } else {
    return false;
  }
  return true;
}

}  // namespace varnek::shell
