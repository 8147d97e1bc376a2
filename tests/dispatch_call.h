// A command call straight into the dispatcher, as the shell makes it after the capability check,
// waited for on the test's thread. A task answers on a worker: its answer is handed to the main
// loop, which the test drains.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/invoke_handler.h"
#include "shell/headless/headless_app.h"

namespace varnek::testing {

inline std::optional<shell::Answer> dispatch_call(const std::shared_ptr<shell::HeadlessApp>& app,
                                                  const std::string& name,
                                                  nlohmann::json args = nlohmann::json::object()) {
  std::optional<shell::Answer> answer;
  shell::InvokeCall call;
  call.name = name;
  call.body = std::move(args);
  call.window_label = "settings";
  call.app = app;
  call.reply = shell::Responder([&](bool ok, std::string payload) {
    app->run_on_main_thread([&, ok, payload = std::move(payload)] {
      answer = shell::Answer{ok, payload};
    });
  });
  EXPECT_TRUE(app::invoke_handler(call)) << name;
  app->wait_until([&] { return answer.has_value(); });
  return answer;
}

// A headless application with the system's dispatcher and nothing started.
inline std::shared_ptr<shell::HeadlessApp> bare_app(shell::AppConfig config = {}) {
  shell::AppBuilder builder;
  builder.invoke_handler = app::invoke_handler;
  config.main_window.label = "main";
  return shell::build_headless(std::move(builder), std::move(config));
}

// The same, whose page in a hidden "main" may call the given commands through the whole call
// path (capability check included).
inline std::shared_ptr<shell::HeadlessApp> app_granting(std::vector<std::string> commands) {
  shell::AppConfig config;
  config.main_window.visible = false;
  config.capabilities.windows = {"main"};
  config.capabilities.commands = std::move(commands);
  return bare_app(std::move(config));
}

}  // namespace varnek::testing
