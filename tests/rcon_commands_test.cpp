// test_rcon and admin_rcon_send through the whole call path of the headless shell, against the
// test RCON server on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/invoke_handler.h"
#include "rcon_server.h"
#include "settings/settings.h"
#include "shell/headless/headless_app.h"

namespace varnek::app {
namespace {

using rcon_test::command_response;
using rcon_test::RconServer;
using shell::Answer;

class RconCommands : public ::testing::Test {
 protected:
  void start(std::vector<settings::RconProfile> profiles = {}) {
    auto settings = std::make_shared<settings::ManagedSettings>();
    settings->value = settings::default_settings();
    settings->value.rcon_profiles = std::move(profiles);
    shell::AppBuilder builder;
    builder.invoke_handler = invoke_handler;
    builder.manage(settings);
    shell::AppConfig config;
    config.product_name = "varnek_map overlay";
    config.identifier = "com.varnek.overlay";
    config.main_window.label = "main";
    config.main_window.visible = false;
    config.capabilities.windows = {"main", "rcon-admin"};
    config.capabilities.commands = {"test_rcon", "admin_rcon_send"};
    app_ = shell::build_headless(std::move(builder), std::move(config));
    app_->run_until_idle();
  }

  Answer call(const std::string& name, nlohmann::json args) {
    return app_->call(name, std::move(args));
  }

  static settings::RconProfile profile(std::string id, const RconServer& server,
                                       std::string password = "secret") {
    settings::RconProfile p;
    p.id = std::move(id);
    p.name = "Server";
    p.host = "127.0.0.1";
    p.port = server.port();
    p.password = std::move(password);
    return p;
  }

  std::shared_ptr<shell::HeadlessApp> app_;
};

// The server answers every command with the same text.
void answer_with(RconServer& server, std::string text) {
  server.on_command([text](std::uint8_t sequence, const std::string&) {
    return std::vector<std::string>{command_response(sequence, text)};
  });
}

std::vector<std::string> commands_seen(const RconServer& server) {
  std::vector<std::string> out;
  for (const auto& packet : server.packets_of_type(0x01)) out.push_back(packet.body);
  return out;
}

TEST_F(RconCommands, TestRconAsksForThePlayerWhenNoCommandIsGiven) {
  start();
  RconServer server;
  answer_with(server, "Bob: X=1 Y=2 \"ok\"");
  const nlohmann::json base = {{"host", "127.0.0.1"},
                               {"port", server.port()},
                               {"password", "secret"},
                               {"playerName", "  Bob "}};
  nlohmann::json with_null = base;
  with_null["command"] = nullptr;
  nlohmann::json with_command = base;
  with_command["command"] = " players ";

  for (const nlohmann::json& args : {base, with_null, with_command}) {
    const Answer answer = call("test_rcon", args);
    EXPECT_EQ(answer, (Answer{true, R"("Bob: X=1 Y=2 \"ok\"")"})) << args.dump();
  }
  EXPECT_EQ(commands_seen(server),
            (std::vector<std::string>{"#Location Bob", "#Location Bob", "players"}));
  EXPECT_EQ(server.packets_of_type(0x00)[0].body, "secret");
}

TEST_F(RconCommands, TestRconHandsTheHostOnUntrimmed) {
  start();
  RconServer server;
  const Answer padded = call("test_rcon", {{"host", " 127.0.0.1 "},
                                           {"port", server.port()},
                                           {"password", "secret"},
                                           {"playerName", ""}});
  EXPECT_FALSE(padded.ok);
  EXPECT_EQ(padded.payload.rfind("connect: ", 0), 0u) << padded.payload;

  // An argument that cannot be read stops the command before any packet.
  const Answer bad_port =
      call("test_rcon",
           {{"host", "127.0.0.1"}, {"port", 70000}, {"password", "secret"}, {"playerName", ""}});
  EXPECT_FALSE(bad_port.ok);
  EXPECT_EQ(bad_port.payload.rfind("invalid args `port` for command `test_rcon`: ", 0), 0u)
      << bad_port.payload;
  EXPECT_TRUE(server.packets().empty());
}

TEST_F(RconCommands, AdminSendUsesTheFirstProfileWithTheExactId) {
  RconServer first;
  RconServer second;
  answer_with(first, "first");
  answer_with(second, "second");
  start({profile("srv", first), profile("srv", second), profile("other", second)});

  EXPECT_EQ(call("admin_rcon_send", {{"profileId", "srv"}, {"command", "  "}}),
            (Answer{true, R"("first")"}));
  EXPECT_EQ(call("admin_rcon_send", {{"profileId", "other"}, {"command", " #kick 3 "}}),
            (Answer{true, R"("second")"}));
  EXPECT_EQ(commands_seen(first), (std::vector<std::string>{"#Location"}));
  EXPECT_EQ(commands_seen(second), (std::vector<std::string>{"#kick 3"}));
}

TEST_F(RconCommands, AdminSendFailures) {
  RconServer server;
  start({profile("srv", server, "wrong")});
  server.set_login(RconServer::Login::Reject);

  EXPECT_EQ(call("admin_rcon_send", {{"profileId", "SRV"}, {"command", "x"}}),
            (Answer{false, "profile SRV not found"}));
  EXPECT_TRUE(server.packets().empty());

  EXPECT_EQ(call("admin_rcon_send", {{"profileId", "srv"}, {"command", "x"}}),
            (Answer{false, "login: auth rejected (bad password)"}));
  EXPECT_EQ(server.packets_of_type(0x00).size(), 1u);
  EXPECT_EQ(server.packets_of_type(0x00)[0].body, "wrong");

  const Answer missing = call("admin_rcon_send", {{"profileId", "srv"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.payload.rfind("invalid args `command` for command `admin_rcon_send`: ", 0), 0u)
      << missing.payload;
  EXPECT_EQ(server.packets().size(), 1u);
}

}  // namespace
}  // namespace varnek::app
