// What a page posts through the bridge: one JSON text per call, through the whole call path of
// the headless shell (the capability check, the shell's own commands and a dispatcher that
// answers its arguments back).
#include <memory>
#include <nlohmann/json.hpp>
#include <variant>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeadlessApp& shell = app();
  auto main = shell.window("main");
  fuzz::require(main != nullptr, "the window main exists");
  // A new document for every input: no subscription of an earlier one is left.
  main->navigate(local_page_url("index.html"));
  shell.run_until_idle();
  main->clear_log();
  shell.post_message("main", std::string(fuzz::as_text(data, size)));
  shell.run_until_idle();
  // One message is one call: it is answered once, or (without a numeric id) not at all.
  std::size_t replies = 0;
  for (const std::string& script : main->scripts())
    replies += script.starts_with("window.__varnek_reply(") ? 1 : 0;
  fuzz::require(replies <= 1, "a message is answered at most once");
  return 0;
}
