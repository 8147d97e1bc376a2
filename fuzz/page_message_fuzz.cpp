// What a page posts through the bridge: one JSON text per call, through the whole call path of
// the headless shell (the capability check, the shell's own commands and a dispatcher that
// answers its arguments back).
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json_surrogates.h"
#include "fuzz_input.h"
#include "shell/bridge_script.h"
#include "shell/headless/headless_app.h"
#include "shell/local_pages.h"

using namespace varnek;
using namespace varnek::shell;

namespace {

bool echo_dispatcher(InvokeCall& call) {
  if (call.name != "echo_args") return false;
  if (std::holds_alternative<RawBody>(call.body)) {
    call.reply.resolve(std::to_string(std::get<RawBody>(call.body).size()));
  } else {
    call.reply.resolve(std::get<nlohmann::json>(call.body).dump());
  }
  return true;
}

AppConfig fuzz_config() {
  AppConfig config;
  config.product_name = "varnek_map overlay";
  config.version = "0.5.17";
  config.identifier = "com.varnek.overlay";
  config.web_base_url = "https://web.test";
  config.main_window.label = "main";
  config.main_window.url = {WindowUrl::Kind::Embedded, "index.html"};
  config.capabilities.windows = {"main"};
  config.capabilities.remote_patterns = {"https://web.test", "https://web.test/*"};
  for (const char* name : {"plugin:app|version", "plugin:event|listen", "plugin:event|unlisten",
                           "plugin:event|emit", "plugin:window|is_visible", "echo_args"})
    config.capabilities.commands.emplace_back(name);
  return config;
}

HeadlessApp& app() {
  static const std::shared_ptr<HeadlessApp> instance = [] {
    AppBuilder builder;
    builder.invoke_handler = echo_dispatcher;
    auto built = build_headless(std::move(builder), fuzz_config());
    built->run_until_idle();
    return built;
  }();
  return *instance;
}

// The call a message makes: its id, when it has the numeric one that an answer needs, and what
// the echo dispatcher answers it with, when it calls that with a JSON body.
struct Expected {
  std::optional<std::uint64_t> id;
  std::optional<nlohmann::json> echo;
};

Expected expected_of(std::string_view message) {
  const nlohmann::json parsed =
      nlohmann::json::parse(json::replace_lone_surrogates(message), nullptr, false);
  Expected expected;
  if (!parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_number_unsigned()) {
    return expected;
  }
  expected.id = parsed["id"].get<std::uint64_t>();
  const bool echo = parsed.contains("cmd") && parsed["cmd"] == "echo_args";
  if (echo && !parsed.contains("bytes")) {
    const bool no_args = !parsed.contains("args") || parsed["args"].is_null();
    expected.echo = no_args ? nlohmann::json::object() : parsed["args"];
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeadlessApp& shell = app();
  auto main = shell.window("main");
  fuzz::require(main != nullptr, "the window main exists");
  // A new document for every input: no subscription of an earlier one is left.
  main->navigate(local_page_url("index.html"));
  shell.run_until_idle();
  main->clear_log();
  const std::string message(fuzz::as_text(data, size));
  shell.post_message("main", message);
  shell.run_until_idle();

  // One message is one call: answered once when it has a numeric id, else not at all; the
  // answer names that id and carries a JSON value (an error as a JSON string).
  std::vector<std::string> replies;
  for (const std::string& script : main->scripts())
    if (script.starts_with("window.__varnek_reply(")) replies.push_back(script);
  const Expected expected = expected_of(message);
  fuzz::require(replies.size() == (expected.id ? 1u : 0u),
                "a message with a numeric id is answered once, any other never");
  if (!expected.id) return 0;
  const std::string head = "window.__varnek_reply(" + std::to_string(*expected.id) + ", ";
  fuzz::require(replies[0].starts_with(head) && replies[0].ends_with(")"),
                "the answer names the call's id");
  std::string_view rest(replies[0]);
  rest = rest.substr(head.size(), rest.size() - head.size() - 1);
  const bool ok = rest.starts_with("true, ");
  fuzz::require(ok || rest.starts_with("false, "), "the answer says whether the call succeeded");
  rest.remove_prefix(ok ? 6 : 7);
  const nlohmann::json value = nlohmann::json::parse(rest, nullptr, false);
  fuzz::require(!value.is_discarded(), "the answer's value is JSON");
  fuzz::require(ok || value.is_string(), "a failure's value is its text");
  // The arguments reach the dispatcher as the page sent them.
  if (expected.echo) {
    fuzz::require(ok && value == *expected.echo, "the echo answers the arguments that were sent");
  }
  return 0;
}
