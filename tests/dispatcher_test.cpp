// The command dispatcher: name lookup, argument reading and its own three commands.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_main.h"
#include "app/basic_commands.h"
#include "app/command_args.h"
#include "app/invoke_handler.h"
#include "app_context.h"
#include "core_test_support.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace varnek::app {
namespace {

using nlohmann::json;
using shell::Answer;

constexpr std::string_view kSystemCommands[] = {
    "start_overlay_login",   "update_settings",
    "validate_log_file",     "test_rcon",
    "save_rcon_profile",     "delete_rcon_profile",
    "admin_rcon_send",       "send_key_to_scum",
    "srvfs_test_connection", "srvfs_list_logs",
    "srvfs_tail_log",        "trigger_screenshot_capture",
    "set_overlay_session",   "open_rcon_admin_window",
    "hide_minimap_cmd",      "srvfs_autodetect_log_dir",
    "install_update",        "open_settings",
    "pick_log_file",         "get_settings",
    "get_click_through",     "check_for_updates",
    "get_install_audit",     "list_rcon_profiles",
    "srvfs_pick_log_dir"};

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::AppBuilder builder;
    builder.invoke_handler = invoke_handler;
    auto managed = std::make_shared<settings::ManagedSettings>();
    managed->value = settings::default_settings();
    builder.manage(managed);
    settings = managed;
    auto config = config::build_app_context();
    ASSERT_TRUE(config) << config.error();
    app = shell::build_headless(std::move(builder), std::move(config.value()));
  }
  // From the settings page, through the capability check.
  Answer call(const std::string& name, json args = json::object()) {
    return app->call(name, std::move(args), "settings", shell::local_page_url("settings.html"));
  }

  testing_core::TempDataHome home;
  std::shared_ptr<settings::ManagedSettings> settings;
  std::shared_ptr<shell::HeadlessApp> app;
};

TEST_F(Dispatcher, NamesMatchWholeAndCaseSensitively) {
  settings->value.opacity = 0.5;
  settings->value.rcon_password = "hunter2";
  Answer answer = call("get_settings");
  ASSERT_TRUE(answer.ok) << answer.payload;
  shell::Responder expected_reply(
      [&](bool, std::string payload) { EXPECT_EQ(answer.payload, payload); });
  settings::respond_settings(expected_reply, settings->value);
  json parsed = json::parse(answer.payload);
  EXPECT_EQ(parsed.size(), 23u);
  EXPECT_TRUE(answer.payload.starts_with(R"({"click_through":false,"opacity":0.5,)"))
      << answer.payload;  // declaration order, compact
  EXPECT_EQ(parsed["rcon_password"], "hunter2");

  for (const char* name : {"Get_Settings", "get_settings ", "get_setting", " get_settings",
                           "get_settingz", "get_click_throug", "get_click_throughh", ""}) {
    EXPECT_EQ(call(name), (Answer{false, "Command " + std::string(name) + " not found"}))
        << '"' << name << '"';
  }
}

TEST(CommandLookup, EveryByteOfEveryRowCounts) {
  for (std::string_view name : kSystemCommands) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->name, name);
    for (std::size_t i = 0; i < name.size(); ++i) {
      std::string changed(name);
      changed[i] ^= 0x20;
      EXPECT_EQ(find_command(changed), nullptr) << changed;
    }
    EXPECT_EQ(find_command(std::string(name) + "s"), nullptr);
    EXPECT_EQ(find_command(name.substr(1)), nullptr);
  }
  for (const char* own : {"get_settings", "get_click_through", "open_settings"})
    EXPECT_NE(find_command(own), nullptr) << own;
  EXPECT_EQ(find_command(""), nullptr);
  EXPECT_EQ(find_command("plugin:app|version"), nullptr);
  EXPECT_EQ(find_command(std::string(300, 'x')), nullptr);
}

TEST_F(Dispatcher, OwnCommandsAnswerFromTheSettingsAndTheWindows) {
  EXPECT_EQ(call("get_click_through"), (Answer{true, "false"}));
  settings->value.click_through = true;
  EXPECT_EQ(call("get_click_through"), (Answer{true, "true"}));

  EXPECT_EQ(call("open_settings"), (Answer{true, "null"}));
  auto window = app->window("settings");
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->visible());
  ASSERT_TRUE(window->hide());
  EXPECT_EQ(call("open_settings"), (Answer{true, "null"}));
  EXPECT_TRUE(window->visible());
  EXPECT_TRUE(window->focused());
  EXPECT_EQ(app->built_labels(), (std::vector<std::string>{"main", "settings"}));
}

// A command of the table that the capability set leaves out never reaches the dispatcher: it
// is refused as the set refuses, from every page. A name the table lacks stays unknown.
TEST(CallPathGrants, ACommandLeftOutOfTheSetIsRefusedBeforeItRuns) {
  testing_core::TempDataHome home;
  shell::AppBuilder builder = make_app_builder();
  builder.setup = nullptr;  // no background threads: only the call path is looked at
  auto config = config::build_app_context();
  ASSERT_TRUE(config) << config.error();
  ASSERT_EQ(std::erase(config->capabilities.commands, "open_settings"), 1u);
  auto app = shell::build_headless(std::move(builder), std::move(config.value()));
  const std::string settings_page = shell::local_page_url("settings.html");
  for (const std::string& page : {settings_page, app->config().web_base_url + "/"}) {
    EXPECT_EQ(app->call("open_settings", json::object(), "main", page),
              (Answer{false, "Command open_settings not allowed by ACL"}));
  }
  EXPECT_FALSE(app->window("settings"));
  EXPECT_EQ(app->call("open_setting", json::object(), "settings", settings_page),
            (Answer{false, "Command open_setting not found"}));
  EXPECT_TRUE(app->call("get_click_through", json::object(), "main", settings_page).ok);
}

// Argument errors of commands of other modules, through the table: nothing runs.
TEST_F(Dispatcher, ArgumentErrorsAnswerBeforeTheCommandRuns) {
  const json rcon = {{"host", "127.0.0.1"}, {"password", "pw"}, {"playerName", "Pl"}};
  auto with = [](json base, const char* key, json value) {
    base[key] = std::move(value);
    return base;
  };
  const struct {
    const char* name;
    json args;
    const char* error;
  } cases[] = {
      {"update_settings", json::object(),
       "invalid args `patch` for command `update_settings`: command update_settings missing "
       "required key patch"},
      {"test_rcon", with(rcon, "port", 70000),
       "invalid args `port` for command `test_rcon`: invalid value: integer `70000`, expected "
       "u16"},
      {"test_rcon", with(rcon, "port", "8881"),
       "invalid args `port` for command `test_rcon`: invalid type: string \"8881\", expected "
       "u16"},
      {"test_rcon",
       {{"host", "127.0.0.1"}, {"port", 8881}, {"password", "pw"}, {"PlayerName", "Pl"}},
       "invalid args `playerName` for command `test_rcon`: command test_rcon missing required "
       "key playerName"},
      {"trigger_screenshot_capture",
       {{"allowScreenFallback", "yes"}},
       "invalid args `allowScreenFallback` for command `trigger_screenshot_capture`: invalid "
       "type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app->call(c.name, c.args, "main", shell::local_page_url("index.html")),
              (Answer{false, c.error}))
        << c.name << " " << c.args;
  }
  EXPECT_EQ(settings->value, settings::default_settings());
  EXPECT_FALSE(std::filesystem::exists(home.app_dir() / "settings.json"));
}

shell::InvokeCall call_of(const char* name, shell::InvokeBody body) {
  shell::InvokeCall call;
  call.name = name;
  call.body = std::move(body);
  return call;
}

TEST(CommandArgs, ReadInTheDispatchersTerms) {
  const std::string port_error = "invalid args `port` for command `test_rcon`: ";
  const struct {
    json args;
    std::string expected;  // the value read, or the whole error
  } ports[] = {
      {{{"port", 8881}}, "8881"},
      {{{"port", 65535}}, "65535"},
      {{{"port", 70000}}, port_error + "invalid value: integer `70000`, expected u16"},
      {{{"port", "8881"}}, port_error + "invalid type: string \"8881\", expected u16"},
      {{{"port", -1}}, port_error + "invalid value: integer `-1`, expected u16"},
      {{{"port", nullptr}}, port_error + "invalid type: null, expected u16"},
      {json::object(), port_error + "command test_rcon missing required key port"},
      {{{"Port", 8881}}, port_error + "command test_rcon missing required key port"},
  };
  for (const auto& c : ports) {
    auto read = arg_u16(call_of("test_rcon", c.args), "port");
    EXPECT_EQ(read ? std::to_string(*read) : read.error(), c.expected) << c.args;
  }

  auto bytes = arg_text(call_of("test_rcon", shell::RawBody{1, 2}), "host");
  EXPECT_EQ(bytes.error(),
            "invalid args `host` for command `test_rcon`: command test_rcon expected a value for "
            "key host but the IPC call used a bytes payload");
  EXPECT_EQ(arg_value(call_of("update_settings", json::object()), "patch").error(),
            "invalid args `patch` for command `update_settings`: command update_settings "
            "missing required key patch");

  // Optional values: absent and null are absent; a key that no argument uses is ignored.
  for (const json& args : {json::object(), json{{"command", nullptr}}, json{{"other", 1}}}) {
    auto command = arg_optional_text(call_of("test_rcon", args), "command");
    ASSERT_TRUE(command) << args;
    EXPECT_FALSE(*command) << args;
  }
  EXPECT_EQ(**arg_optional_text(call_of("test_rcon", json{{"command", "#Location"}}), "command"),
            "#Location");
  EXPECT_EQ(
      arg_optional_bool(call_of("trigger_screenshot_capture", json{{"allowScreenFallback", "yes"}}),
                        "allowScreenFallback")
          .error(),
      "invalid args `allowScreenFallback` for command `trigger_screenshot_capture`: "
      "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(arg_u64(call_of("srvfs_tail_log", json{{"fromOffset", 1.5}}), "fromOffset").error(),
            "invalid args `fromOffset` for command `srvfs_tail_log`: invalid type: floating point "
            "`1.5`, expected u64");
}

}  // namespace
}  // namespace varnek::app
