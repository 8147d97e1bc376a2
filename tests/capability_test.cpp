// The built-in configuration and its capability set, checked through the shell's authority
// and through the whole call path of the headless shell.
#include "shell/capability.h"

#include <gtest/gtest.h>

#include "app_context.h"
#include "common/base64.h"
#include "common/minisign.h"
#include "shell/headless/headless_app.h"
#include "test_support.h"

namespace varnek::config {
namespace {

using testing_support::read_file;

class Capabilities : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_app_context();
    ASSERT_TRUE(built) << built.error();
    config = std::move(built.value());
    auto compiled = shell::CommandAuthority::build(config.capabilities);
    ASSERT_TRUE(compiled) << compiled.error();
    authority = std::move(compiled.value());
  }
  shell::AppConfig config;
  shell::CommandAuthority authority;
};

TEST_F(Capabilities, GrantsExactlyTheListedCommands) {
  std::size_t facility = 0, system = 0;
  for (const std::string& name : config.capabilities.commands)
    (name.starts_with("plugin:") ? facility : system) += 1;
  EXPECT_EQ(facility, 107u);
  EXPECT_EQ(system, 25u);
  std::set<std::string> unique(config.capabilities.commands.begin(),
                               config.capabilities.commands.end());
  EXPECT_EQ(unique.size(), 132u);
}

TEST_F(Capabilities, DecidesByWindowOriginAndName) {
  const std::string base = config.web_base_url;
  const std::string local = shell::local_page_url("settings.html");
  const struct {
    const char* command;
    const char* window;
    std::string url;
    bool allowed;
  } cases[] = {
      // The settings page.
      {"plugin:app|version", "settings", local, true},
      {"get_settings", "settings", local, true},
      {"update_settings", "settings", local, true},
      {"check_for_updates", "settings", local, true},
      {"install_update", "settings", local, true},
      {"plugin:dialog|open", "settings", local, true},
      // The web service's pages, at any path, query or fragment.
      {"plugin:window|set_ignore_cursor_events", "main", base + "/", true},
      {"plugin:window|start_dragging", "minimap", base + "/overlay/minimap?v=0.5.17", true},
      {"plugin:event|listen", "rcon-admin", base + "/admin/rcon#top", true},
      {"get_settings", "main", base, true},
      {"plugin:dialog|open", "main", base + ":443/x", true},
      // Not granted to anyone.
      {"plugin:window|set_always_on_bottom", "main", base + "/", false},
      {"plugin:window|set_fullscreen", "main", base + "/", false},
      {"plugin:global-shortcut|register", "main", base + "/", false},
      {"plugin:global-shortcut|unregister_all", "settings", local, false},
      {"plugin:global-shortcut|is_registered", "main", base + "/", false},
      {"plugin:dialog|message", "settings", local, false},
      {"plugin:dialog|confirm", "main", base + "/", false},
      {"plugin:webview|create_webview_window", "main", base + "/", false},
      // Another scheme, host or port, or a window that is not listed.
      {"get_settings", "main", "http://" + base.substr(base.find("://") + 3) + "/", false},
      {"get_settings", "main", base + ":8443/", false},
      {"plugin:app|version", "main", base + ".evil.example/", false},
      {"plugin:app|version", "main", "https://evil.example/?u=" + base, false},
      {"get_settings", "main", "https://sub." + base.substr(base.find("://") + 3) + "/", false},
      {"get_settings", "popup", local, false},
      {"get_settings", "main", "varnek://elsewhere/index.html", false},
      {"get_settings", "main", "not a url", false},
  };
  for (const auto& c : cases) {
    Status check = authority.check(c.command, c.window, c.url);
    EXPECT_EQ(check.ok(), c.allowed) << c.command << " from " << c.window << " at " << c.url;
    if (!c.allowed) {
      EXPECT_EQ(check.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

TEST_F(Capabilities, TheCallPathRefusesBeforeAnythingRuns) {
  auto app = shell::build_headless({}, config);
  const std::string evil = "https://evil.example/";
  EXPECT_EQ(app->call("plugin:app|version", {}, "settings", shell::local_page_url("settings.html")),
            (shell::Answer{true, "\"" VARNEK_PROJECT_VERSION "\""}));
  EXPECT_EQ(app->call("get_settings", {}, "main", evil),
            (shell::Answer{false, "Command get_settings not allowed by ACL"}));
  EXPECT_EQ(app->call("Get_Settings", {}, "main", evil),
            (shell::Answer{false, "Command Get_Settings not found"}));
  EXPECT_EQ(app->call("plugin:window|show", {}, "main", evil),
            (shell::Answer{false, "Command plugin:window|show not allowed by ACL"}));
  EXPECT_FALSE(app->window("main")->visible());
}

TEST(CommandAuthority, MalformedPatternsStopTheBuild) {
  shell::CapabilitySet bad_pattern{{"main"}, {"https://"}, true, {}};
  EXPECT_FALSE(shell::CommandAuthority::build(bad_pattern));
  shell::CapabilitySet bad_window{{"ma*"}, {}, true, {}};
  EXPECT_FALSE(shell::CommandAuthority::build(bad_window));
  // The default authority refuses everything.
  EXPECT_FALSE(shell::CommandAuthority().check("get_settings", "main", "varnek://localhost/"));
}

TEST_F(Capabilities, TheConfigurationCarriesIdentityWindowUpdaterAndIcon) {
  EXPECT_EQ(config.product_name, "varnek_map overlay");
  EXPECT_EQ(config.version, VARNEK_PROJECT_VERSION);
  EXPECT_EQ(config.identifier, "com.varnek.overlay");
  EXPECT_EQ(config.package_name, "varnek-overlay");
  const shell::WindowDefinition& main = config.main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url.value, "index.html");
  EXPECT_EQ(main.url.kind, shell::WindowUrl::Kind::Embedded);
  EXPECT_EQ(main.title, "varnek_map");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1024.0, 720.0));
  EXPECT_EQ(std::pair(*main.min_width, *main.min_height), std::pair(480.0, 360.0));
  EXPECT_FALSE(main.resizable || main.decorations || main.shadow || main.visible ||
               main.skip_taskbar);
  EXPECT_TRUE(main.transparent && main.always_on_top && main.focus);

  EXPECT_EQ(config.updater.endpoints,
            std::vector<std::string>{config.web_base_url + "/downloads/latest.json"});
  const std::string pub = read_file(VARNEK_SOURCE_DIR "/config/update-key.pub");
  EXPECT_EQ(config.updater.pubkey,
            base64_encode({reinterpret_cast<const std::uint8_t*>(pub.data()), pub.size()}));
  // The program trusts the key that its own reader finds in that text.
  const auto trusted = decode_minisign_public_key(config.updater.pubkey);
  ASSERT_TRUE(trusted) << trusted.error();
  const auto in_file = parse_minisign_public_key(pub);
  ASSERT_TRUE(in_file) << in_file.error();
  EXPECT_EQ(trusted->key_id, in_file->key_id);
  EXPECT_EQ(trusted->ed25519, in_file->ed25519);
  EXPECT_EQ(config.updater.windows_install_mode, "passive");

  EXPECT_EQ(config.default_icon.width, 32u);
  EXPECT_EQ(config.default_icon.height, 32u);
  EXPECT_EQ(config.default_icon.rgba.size(), 4096u);
  EXPECT_EQ(std::string(config.default_icon.rgba.begin(), config.default_icon.rgba.end()),
            read_file(VARNEK_SOURCE_DIR "/icons/default-icon.rgba"));

  EXPECT_GT(config.asset_count, 0u);
  ASSERT_EQ(config.script_hashes.size(), 3u);
  for (std::string_view hash : config.script_hashes) EXPECT_EQ(hash.size(), 53u) << hash;
}

}  // namespace
}  // namespace varnek::config
