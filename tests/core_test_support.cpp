#include "core_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/app_main.h"
#include "app/invoke_handler.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace varnek::testing_core {

TempDataHome::TempDataHome() {
  fs::create_directories(root() / "data");
  fs::create_directories(root() / "config");
  ::setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
}

shell::AppConfig core_test_config() {
  shell::AppConfig config;
  config.product_name = "varnek_map overlay";
  config.version = "0.5.17";
  config.identifier = "com.varnek.overlay";
  config.web_base_url = "https://varnek.example.com";
  config.main_window.label = "main";
  config.main_window.url = {shell::WindowUrl::Kind::Embedded, "index.html"};
  config.main_window.title = "varnek_map";
  config.main_window.width = 1024;
  config.main_window.height = 720;
  config.main_window.visible = false;
  config.default_icon = {2, 2, std::vector<std::uint8_t>(16, 0xFF)};
  return config;
}

std::shared_ptr<shell::HeadlessApp> start_app(
    const std::function<void(shell::HeadlessApp&)>& prepare, shell::AppConfig config) {
  return shell::build_headless(app::make_app_builder(), std::move(config), prepare);
}

shell::Answer call_command(const std::shared_ptr<shell::HeadlessApp>& app, const std::string& name,
                           nlohmann::json args) {
  shell::Answer answer;
  bool answered = false;
  shell::InvokeCall call;
  call.name = name;
  call.body = std::move(args);
  call.window_label = "main";
  call.app = app;
  call.reply = shell::Responder([&](bool ok, std::string payload) {
    answer = {ok, std::move(payload)};
    answered = true;
  });
  bool handled = app::invoke_handler(call);
  if (!handled) return {false, "Command " + name + " not found"};
  app->wait_until([&] { return answered; });
  return answer;
}

bool eventually(const std::shared_ptr<shell::HeadlessApp>& app, const std::function<bool()>& done) {
  return testing_support::eventually([&] {
    app->run_until_idle();
    return done();
  });
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(testing_support::read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace varnek::testing_core
