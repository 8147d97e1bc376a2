// What the core's tests share: a private data folder per test, the configuration of a test
// start, a real start on the headless shell, and command calls through the dispatcher.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/headless/headless_app.h"
#include "test_support.h"

namespace varnek::testing_core {

// A fresh $XDG_DATA_HOME (and $XDG_CONFIG_HOME) for the life of the object.
class TempDataHome {
 public:
  TempDataHome();

  const std::filesystem::path& root() const { return root_.path(); }
  // The application-data folder of the test configuration.
  std::filesystem::path app_dir() const { return root() / "data" / "com.varnek.overlay"; }

 private:
  testing_support::ScratchDir root_{"varnek-core"};
};

// Identity, the hidden 1024 x 720 "main", and a 2 x 2 default icon.
shell::AppConfig core_test_config();

// A start as app_main makes it: the builder with the facilities, the dispatcher, the default
// settings and the setup hook, on the headless shell.
std::shared_ptr<shell::HeadlessApp> start_app(
    const std::function<void(shell::HeadlessApp&)>& prepare = {},
    shell::AppConfig config = core_test_config());

// One command through the dispatcher, from the page of "main".
shell::Answer call_command(const std::shared_ptr<shell::HeadlessApp>& app, const std::string& name,
                           nlohmann::json args = nlohmann::json::object());

// Polls the condition, draining the app's loop in between, until it holds or 20 s have passed
// (a safety net against a hung test, not a time to assert on). For work that does not pass
// through the loop, such as a file written by a background thread.
bool eventually(const std::shared_ptr<shell::HeadlessApp>& app, const std::function<bool()>& done);

void write_text(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> read_lines(const std::filesystem::path& path);

}  // namespace varnek::testing_core
