// The settings record and "settings.json": reading rules, the written form, passwords at rest,
// the saved server profiles with their server-access configuration, and the settings patch.
// Runs on the headless data protection, whose protected form is deterministic.
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_document.h"
#include "common/json_write.h"
#include "settings/password_fields.h"
#include "settings/rcon_profile.h"
#include "settings/settings_file.h"
#include "settings/settings_passwords.h"
#include "settings/settings_patch.h"
#include "shell/invoke.h"
#include "srvfs/srvfs_config.h"
#include "test_support.h"

namespace varnek::app {
namespace {

namespace fs = std::filesystem;
using srvfs::SrvFsConfig;
using srvfs::SrvFsProtocol;

const fs::path kFixtures = fs::path(VARNEK_FIXTURES_DIR) / "settings";

using testing_support::read_file;

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_ / "settings.json"; }

  // Reads the given text as the file would be read; a failed read gives the defaults.
  settings::Settings load_text(std::string_view text) {
    write_file(path_, text);
    Result<settings::Settings> loaded = settings::load_settings_file(path_);
    return loaded ? *loaded : settings::default_settings();
  }

  testing_support::ScratchDir scratch_{"settings-test"};
  const fs::path dir_ = scratch_.path();
  fs::path path_;
  settings::LastRead last_;  // what the reads of the file left to keep, as the program holds it
};

// The record of tests/fixtures/settings/two_profiles.json, in memory.
settings::Settings two_profile_record() {
  settings::Settings s = settings::default_settings();
  s.click_through = true;
  s.opacity = 0.35;
  s.auto_pin_log_path = R"(C:\Users\me\AppData\Local\SCUM\Saved\Logs\SCUM.log)";
  s.minimap_click_through = true;
  s.tracking_source = "rcon";
  s.rcon_host = "203.0.113.10";
  s.rcon_password = "main-pw";
  s.rcon_player_name = "Survivor";
  s.overlay_discord_id = "123456789012345678";
  s.overlay_map_id = "map-1";
  settings::RconProfile eu{"eu-1", "Zürich ✓\tmain", "203.0.113.10", 8881, "rcon \"pw\" 1", {}};
  eu.srvfs = SrvFsConfig{
      SrvFsProtocol::Sftp, "/home/scum/Saved/Logs", "203.0.113.10", 2222, "scum", "sftp-pw"};
  s.rcon_profiles.push_back(eu);
  s.rcon_profiles.push_back(
      settings::RconProfile{"us-2", "US 2", "us.example.net", 7779, "pw2", {}});
  return s;
}

TEST(SettingsRecord, DefaultsAreTheDocumentedOnes) {
  const settings::Settings s = settings::default_settings();
  EXPECT_FALSE(s.click_through);
  EXPECT_EQ(s.opacity, 1.0);
  EXPECT_EQ(s.auto_pin_log_regex, R"(X=(?P<x>-?\d+(?:\.\d+)?)\s+Y=(?P<y>-?\d+(?:\.\d+)?))");
  EXPECT_EQ(s.hotkey_toggle, "Ctrl+M");
  EXPECT_EQ(s.hotkey_click_through, "Ctrl+Shift+M");
  EXPECT_EQ(s.hotkey_minimap_toggle, "Ctrl+N");
  EXPECT_EQ(s.hotkey_minimap_click_through, "Ctrl+Shift+N");
  EXPECT_EQ(s.tracking_source, "log");
  EXPECT_EQ(s.rcon_port, 8881);
  EXPECT_EQ(s.hotkey_screenshot_capture, "F8");
  EXPECT_EQ(s.hotkey_locate, "Ctrl+Shift+L");
  EXPECT_TRUE(s.death_markers_enabled);
  EXPECT_TRUE(s.rcon_profiles.empty());
}

TEST(SettingsRecord, CloneSharesNothing) {
  settings::Settings original = two_profile_record();
  settings::Settings copy = settings::clone_settings(original);
  EXPECT_EQ(copy, original);
  copy.rcon_profiles[0].srvfs.password = "changed";
  copy.rcon_profiles.pop_back();
  EXPECT_EQ(original, two_profile_record());
}

// The fixture fixes the file's whole layout: indentation, key order, number and string forms,
// the stored form of the passwords and no line break at the end.
TEST_F(SettingsFile, SaveWritesTheFixtureByteForByteAndReadsItBack) {
  const settings::Settings record = two_profile_record();
  ASSERT_TRUE(settings::save_settings_file(path_, record));
  const std::string written = read_file(path_);
  EXPECT_EQ(written, read_file(kFixtures / "two_profiles.json"));
  for (const char* plain : {"main-pw", "sftp-pw", "pw2", "rcon \\\"pw\\\" 1"}) {
    EXPECT_EQ(written.find(plain), std::string::npos) << plain << " stored in plain text";
  }

  Result<settings::Settings> loaded = settings::load_settings_file(path_);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, record);

  std::string reply;
  shell::Responder responder([&](bool ok, std::string payload) {
    EXPECT_TRUE(ok);
    reply = std::move(payload);
  });
  settings::respond_settings(responder, *loaded);
  EXPECT_EQ(reply, read_file(kFixtures / "two_profiles_reply.json"));
}

TEST_F(SettingsFile, DefaultRecordRoundTripsWithAnEmptyProfileList) {
  ASSERT_TRUE(settings::save_settings_file(path_, settings::default_settings()));
  const std::string written = read_file(path_);
  EXPECT_NE(written.find("\n  \"opacity\": 1.0,\n"), std::string::npos);
  EXPECT_NE(written.find("\n  \"rcon_profiles\": [],\n"), std::string::npos);
  EXPECT_NE(written.find("\n  \"rcon_password\": \"\",\n"), std::string::npos);
  Result<settings::Settings> loaded = settings::load_settings_file(path_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, settings::default_settings());
}

TEST_F(SettingsFile, MissingFileIsAnError) {
  EXPECT_FALSE(settings::load_settings_file(path_));
}

// Every one of these files reads as the default record as a whole, never partly (each also
// holds opacity 0.5, which must not survive), and leaves the file as it was. The reason is
// checked too, so that a fixture cannot pass by failing for another cause.
TEST_F(SettingsFile, MalformedFilesReadAsDefaults) {
  const std::pair<const char*, const char*> cases[] = {
      {"array_24_elements.json", "invalid length 24, expected fewer elements in array"},
      {"bom.json", "expected value at line 1 column 1"},
      {"bool_as_number.json", "invalid type: integer `1`, expected a boolean"},
      {"comment.json", "parse error"},
      {"duplicate_in_profile.json", "duplicate field `port`"},
      {"duplicate_in_srvfs.json", "duplicate field `log_dir`"},
      {"duplicate_opacity.json", "duplicate field `opacity`"},
      {"empty.json", "parse error"},
      {"form_feed_before_value.json", "parse error"},
      {"invalid_utf8.json", "parse error"},
      {"lone_surrogate.json", "parse error"},
      {"nul_after_value.json", "unexpected NUL byte at line 1, column 16"},
      {"number_overflow.json", "number overflow"},
      {"opacity_string.json", "invalid type: string \"0.5\", expected f64"},
      {"profile_four_values.json", "invalid length 4, expected struct RconProfile with 6 elements"},
      {"profile_port_65536.json", "invalid value: integer `65536`, expected u16"},
      {"profile_seven_values.json", "invalid length 7, expected fewer elements in array"},
      {"profile_without_id.json", "missing field `id`"},
      {"profile_without_password.json", "missing field `password`"},
      {"profiles_not_array.json", "invalid type: map, expected a sequence"},
      {"protocol_capitals.json",
       "unknown variant `FTP`, expected one of `local`, `ftp`, `ftps`, `sftp`"},
      {"protocol_null.json", "invalid type: null, expected string or map"},
      {"protocol_repeated_tag.json", "duplicate field `ftp`"},
      {"protocol_tag_with_value.json", "invalid type: integer `1`, expected unit"},
      {"protocol_two_tags.json", "invalid value: map, expected map with a single key"},
      {"rcon_host_null.json", "invalid type: null, expected a string"},
      {"rcon_port_65536.json", "invalid value: integer `65536`, expected u16"},
      {"rcon_port_fraction.json", "invalid type: floating point `8881.5`, expected u16"},
      {"rcon_port_negative.json", "invalid value: integer `-1`, expected u16"},
      {"rcon_port_string.json", "invalid type: string \"8881\", expected u16"},
      {"srvfs_null.json", "invalid type: null, expected struct SrvFsConfig"},
      {"srvfs_port_65536.json", "invalid value: integer `65536`, expected u16"},
      {"srvfs_seven_values.json", "invalid length 7, expected fewer elements in array"},
      {"text_after_value.json", "parse error"},
      {"top_level_null.json", "invalid type: null, expected struct Settings"},
      {"top_level_string.json", "invalid type: string \"settings\", expected struct Settings"},
      {"truncated.json", "parse error"},
      {"two_values.json", "parse error"},
  };
  for (const auto& [name, reason] : cases) {
    const fs::path fixture = kFixtures / "malformed" / name;
    ASSERT_TRUE(fs::exists(fixture)) << name;
    const std::string original = read_file(fixture);
    fs::copy_file(fixture, path_, fs::copy_options::overwrite_existing);
    Result<settings::Settings> loaded = settings::load_settings_file(path_);
    ASSERT_FALSE(loaded) << name << " was read";
    EXPECT_TRUE(loaded.error().starts_with(reason)) << name << ": " << loaded.error();
    EXPECT_EQ(read_file(path_), original) << "reading changed the file";
  }
}

struct ReadCase {
  const char* name;
  const char* text;
  std::function<void(settings::Settings&)>
      expect;  // applied to the defaults gives the expected record
};

TEST_F(SettingsFile, LenientFormsRead) {
  const ReadCase cases[] = {
      {"empty object", "{}", [](settings::Settings&) {}},
      {"only opacity", R"({"opacity":0.5})", [](settings::Settings& s) { s.opacity = 0.5; }},
      {"opacity outside its range is kept", R"({"opacity":5})",
       [](settings::Settings& s) { s.opacity = 5.0; }},
      {"integer opacity", R"({"opacity":0})", [](settings::Settings& s) { s.opacity = 0.0; }},
      {"port 0", R"({"rcon_port":0})", [](settings::Settings& s) { s.rcon_port = 0; }},
      {"port 65535", R"({"rcon_port":65535})", [](settings::Settings& s) { s.rcon_port = 65535; }},
      {"unknown keys whatever their value", R"({"zoom":null,"Opacity":"x","x":{"a":[1]}})",
       [](settings::Settings&) {}},
      {"an unknown key repeated, or holding repeated keys",
       R"({"extra":{"a":1,"a":2},"opacity":0.5,"extra":[{"b":1,"b":{"c":0,"c":0}}]})",
       [](settings::Settings& s) { s.opacity = 0.5; }},
      {"repeated unknown keys in a profile and its srvfs",
       R"({"rcon_profiles":[{"id":"a","x":1,"name":"A","host":"h","port":1,"password":"p","x":2,)"
       R"("srvfs":{"k":{"z":0,"z":0},"log_dir":"d","k":1}}]})",
       [](settings::Settings& s) {
         s.rcon_profiles = {settings::RconProfile{"a", "A", "h", 1, "p", {}}};
         s.rcon_profiles[0].srvfs.log_dir = "d";
       }},
      {"white space around", " \r\n\t{\"autostart\":true}\n\n  \t\r\n",
       [](settings::Settings& s) { s.autostart = true; }},
      {"array form, short", "[true, 0.5]",
       [](settings::Settings& s) {
         s.click_through = true;
         s.opacity = 0.5;
       }},
      {"empty array", "[]", [](settings::Settings&) {}},
      {"tracking source in another case is kept", R"({"tracking_source":"LOG"})",
       [](settings::Settings& s) { s.tracking_source = "LOG"; }},
      {"escapes and UTF-8", R"({"rcon_player_name":"A\u00e9\"\\\/ ✓"})",
       [](settings::Settings& s) { s.rcon_player_name = "Aé\"\\/ ✓"; }},
      {"profile without srvfs",
       R"({"rcon_profiles":[{"id":"a","name":"A","host":"h","port":1,"password":"p","extra":[1]}]})",
       [](settings::Settings& s) {
         s.rcon_profiles = {settings::RconProfile{"a", "A", "h", 1, "p", {}}};
       }},
      {"profile of five values", R"({"rcon_profiles":[["a","A","h",1,"p"]]})",
       [](settings::Settings& s) {
         s.rcon_profiles = {settings::RconProfile{"a", "A", "h", 1, "p", {}}};
       }},
      {"srvfs as a two-value array", R"({"rcon_profiles":[["a","A","h",1,"p",["ftps","logs"]]]})",
       [](settings::Settings& s) {
         s.rcon_profiles = {settings::RconProfile{
             "a", "A", "h", 1, "p", {SrvFsProtocol::Ftps, "logs", "", 0, "", ""}}};
       }},
      {"protocol as a tag object",
       R"({"rcon_profiles":[{"id":"","name":"","host":"","port":0,"password":"","srvfs":{"protocol":{"ftp":null},"port":65535,"junk":1}}]})",
       [](settings::Settings& s) {
         settings::RconProfile p;
         p.srvfs.protocol = SrvFsProtocol::Ftp;
         p.srvfs.port = 65535;
         s.rcon_profiles = {p};
       }},
      {"duplicate ids are kept in order",
       R"({"rcon_profiles":[["x","1","h",1,"p"],["x","2","h",2,"p"]]})",
       [](settings::Settings& s) {
         s.rcon_profiles = {settings::RconProfile{"x", "1", "h", 1, "p", {}},
                            settings::RconProfile{"x", "2", "h", 2, "p", {}}};
       }},
  };
  for (const ReadCase& c : cases) {
    settings::Settings expected = settings::default_settings();
    c.expect(expected);
    write_file(path_, c.text);
    Result<settings::Settings> loaded = settings::load_settings_file(path_);
    ASSERT_TRUE(loaded) << c.name << ": " << loaded.error();
    EXPECT_EQ(*loaded, expected) << c.name;
  }
}

TEST_F(SettingsFile, UnknownKeyIsGoneAfterTheNextSave) {
  const settings::Settings loaded = load_text(R"({"opacity":0.5,"legacy_theme":"dark"})");
  EXPECT_EQ(loaded.opacity, 0.5);
  ASSERT_TRUE(settings::save_settings_file(path_, loaded));
  EXPECT_EQ(read_file(path_).find("legacy_theme"), std::string::npos);
  EXPECT_NE(read_file(path_).find("\"opacity\": 0.5,"), std::string::npos);
}

// A settings file of the wrong kind reads as the defaults at once and is left where it is. The
// next save replaces a pipe, which holds nothing, but never a folder, which may.
TEST_F(SettingsFile, FolderOrPipeInItsPlaceReadsAsDefaults) {
  fs::create_directories(path_ / "inside");
  Result<settings::Settings> from_folder = settings::load_settings_file(path_);
  ASSERT_FALSE(from_folder);
  EXPECT_EQ(from_folder.error(), "Is a directory (os error 21)");
  EXPECT_FALSE(settings::save_settings_file(path_, settings::default_settings()));
  EXPECT_TRUE(fs::is_directory(path_ / "inside"));
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));

  fs::remove_all(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  Result<settings::Settings> from_pipe = settings::load_settings_file(path_);
  ASSERT_FALSE(from_pipe);
  EXPECT_EQ(from_pipe.error(), "Illegal seek (os error 29)");
  EXPECT_EQ(fs::status(path_).type(), fs::file_type::fifo);
  settings::Settings changed = settings::default_settings();
  changed.click_through = true;
  ASSERT_TRUE(settings::save_settings_file(path_, changed));
  EXPECT_TRUE(fs::is_regular_file(path_));
  EXPECT_EQ(*settings::load_settings_file(path_), changed);
}

// A settings file kept elsewhere behind a link (a dotfiles folder): read through the link, and
// saved into the link's target, the link staying a link.
TEST_F(SettingsFile, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
  const fs::path dotfiles = dir_ / "dotfiles";
  fs::create_directories(dotfiles);
  write_file(dotfiles / "settings.json", R"({"opacity":0.5})");
  fs::create_symlink("dotfiles/middle.json", path_);
  fs::create_symlink("settings.json", dotfiles / "middle.json");

  Result<settings::Settings> loaded = settings::load_settings_file(path_);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->opacity, 0.5);
  loaded->click_through = true;
  ASSERT_TRUE(settings::save_settings_file(path_, *loaded));

  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_TRUE(fs::is_symlink(dotfiles / "middle.json"));
  EXPECT_EQ(fs::read_symlink(path_), "dotfiles/middle.json");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dotfiles / "settings.json")));
  EXPECT_FALSE(fs::exists(dotfiles / "settings.json.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
  Result<settings::Settings> reread = settings::load_settings_file(dotfiles / "settings.json");
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, *loaded);
}

TEST_F(SettingsFile, OpacityIsWrittenInItsShortestFormWithAFraction) {
  const std::pair<double, const char*> cases[] = {
      {5.0, "5.0"}, {1.0, "1.0"},   {0.35, "0.35"},
      {0.1, "0.1"}, {1e-7, "1e-7"}, {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [opacity, text] : cases) {
    settings::Settings s = settings::default_settings();
    s.opacity = opacity;
    ASSERT_TRUE(settings::save_settings_file(path_, s));
    EXPECT_NE(read_file(path_).find(std::string("\"opacity\": ") + text + ",\n"), std::string::npos)
        << text;
  }
  // A non-finite opacity is written as null, which then reads as a wrong type: defaults.
  EXPECT_EQ(load_text(read_file(path_)), settings::default_settings());
}

TEST_F(SettingsFile, PlainPasswordsReadUnchangedAndAreStoredProtected) {
  const settings::Settings loaded = load_text(R"({
    "rcon_password": "legacy secret",
    "rcon_profiles": [{"id":"a","name":"A","host":"h","port":1,"password":"p1",
                       "srvfs":{"protocol":"ftp","password":"s1"}}]})");
  EXPECT_EQ(loaded.rcon_password, "legacy secret");
  EXPECT_EQ(loaded.rcon_profiles.at(0).password, "p1");
  EXPECT_EQ(loaded.rcon_profiles.at(0).srvfs.password, "s1");

  ASSERT_TRUE(settings::save_settings_file(path_, loaded));
  const std::string written = read_file(path_);
  EXPECT_EQ(written.find("legacy secret"), std::string::npos);
  EXPECT_EQ(written.find("\"p1\""), std::string::npos);
  EXPECT_EQ(written.find("\"s1\""), std::string::npos);
  EXPECT_NE(written.find("\"rcon_password\": \"enc:v1:"), std::string::npos);
  Result<settings::Settings> reread = settings::load_settings_file(path_);
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, loaded);
}

TEST_F(SettingsFile, UnreadableProtectedPasswordReadsEmptyAndTheRestLoads) {
  const settings::Settings loaded = load_text(R"({
    "opacity": 0.5,
    "rcon_password": "enc:v1:bm90IHByb3RlY3RlZA==",
    "rcon_profiles": [["a","A","h",1,"enc:v1:***",{"password":"enc:v1:"}]]})");
  EXPECT_EQ(loaded.opacity, 0.5);
  EXPECT_EQ(loaded.rcon_password, "");
  ASSERT_EQ(loaded.rcon_profiles.size(), 1u);
  EXPECT_EQ(loaded.rcon_profiles[0].password, "");
  EXPECT_EQ(loaded.rcon_profiles[0].srvfs.password, "");
  EXPECT_EQ(loaded.rcon_profiles[0].host, "h");
}

TEST(SettingsPasswords, StoredFormCarriesTheMarker) {
  settings::Settings settings = settings::default_settings();
  settings.rcon_password = "hunter2";
  settings.rcon_profiles.push_back(settings::RconProfile{"a", "A", "h", 1, "", {}});
  settings.rcon_profiles.push_back(settings::RconProfile{"b", "B", "h", 2, "second", {}});
  settings.rcon_profiles[1].srvfs.password = "third";
  Result<settings::StoredPasswords> stored = settings::stored_passwords(settings);
  ASSERT_TRUE(stored);
  const std::vector<std::string_view> forms = stored->forms();
  ASSERT_EQ(forms.size(), 5u);
  for (std::size_t i : {0u, 3u, 4u}) {
    EXPECT_TRUE(forms[i].starts_with(settings::kProtectedPasswordMarker)) << forms[i];
    EXPECT_EQ(stored->text.find(i == 0   ? "hunter2"
                                : i == 3 ? "second"
                                         : "third"),
              std::string::npos);
  }
  EXPECT_EQ(forms[1], "");
  EXPECT_EQ(forms[2], "");
  settings::Settings opened = settings::clone_settings(settings);
  opened.rcon_password = forms[0];
  opened.rcon_profiles[1].password = forms[3];
  opened.rcon_profiles[1].srvfs.password = forms[4];
  settings::unprotect_passwords(opened);
  EXPECT_EQ(opened, settings);
  // Without the marker: plain text from a file written before passwords were protected.
  settings::Settings plain = settings::clone_settings(settings);
  settings::unprotect_passwords(plain);
  EXPECT_EQ(plain.rcon_password, "hunter2");
}

// A password field holds the password itself, or in order the stored forms given in its place;
// a field beyond the forms is written empty, never as its password.
TEST(SettingsPasswords, FieldsTakeTheStoredFormsInOrderAndNeverThePasswords) {
  const auto write = [](std::optional<std::vector<std::string_view>> forms, int passwords) {
    settings::PasswordFields fields =
        forms ? settings::PasswordFields(*forms) : settings::PasswordFields();
    json::JsonWriter w;
    w.begin_array();
    for (int i = 0; i < passwords; ++i) w.string(fields.next("plain" + std::to_string(i)));
    w.end_array();
    return std::pair{std::string(w.text()), fields.all_stored()};
  };
  EXPECT_EQ(write(std::nullopt, 2), std::pair(std::string(R"(["plain0","plain1"])"), true));
  EXPECT_EQ(write(std::vector<std::string_view>{"a\"", ""}, 2),
            std::pair(std::string(R"(["a\"",""])"), true));
  EXPECT_EQ(write(std::vector<std::string_view>{"a"}, 2),
            std::pair(std::string(R"(["a",""])"), false));
  EXPECT_EQ(write(std::vector<std::string_view>{"a", "b"}, 1),
            std::pair(std::string(R"(["a"])"), false));
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
  ASSERT_TRUE(settings::save_settings_file(path_, two_profile_record()));
  const std::string before = read_file(path_);

  // The rename cannot replace a folder that holds something.
  const fs::path blocked = dir_ / "blocked.json";
  fs::create_directories(blocked / "inside");
  EXPECT_FALSE(settings::save_settings_file(blocked, settings::default_settings()));
  EXPECT_FALSE(fs::exists(dir_ / "blocked.json.tmp"));

  // The temporary file cannot be created.
  EXPECT_FALSE(settings::save_settings_file(dir_ / "missing" / "settings.json",
                                            settings::default_settings()));
  EXPECT_EQ(read_file(path_), before);

  // A folder or a link under the name that earlier versions gave every save's temporary file
  // stands in the way of no save, and is left as it is.
  fs::create_directories(dir_ / "settings.json.tmp" / "inside");
  ASSERT_TRUE(settings::save_settings_file(path_, two_profile_record()));
  EXPECT_TRUE(fs::is_directory(dir_ / "settings.json.tmp" / "inside"));
  fs::remove_all(dir_ / "settings.json.tmp");
  fs::create_symlink("settings.json", dir_ / "settings.json.tmp");
  ASSERT_TRUE(settings::save_settings_file(path_, two_profile_record()));
  EXPECT_TRUE(fs::is_symlink(dir_ / "settings.json.tmp"));
  fs::remove(dir_ / "settings.json.tmp");

  // A temporary file left by a killed save is removed by the next one; a file of the user's
  // under the name that earlier versions gave every save's temporary file is kept.
  write_file(dir_ / "settings.json.varnek-save-AbC123.tmp", "{\"half");
  write_file(dir_ / "settings.json.tmp", "the user's own");
  ASSERT_TRUE(settings::save_settings_file(path_, settings::default_settings()));
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.varnek-save-AbC123.tmp"));
  EXPECT_EQ(read_file(dir_ / "settings.json.tmp"), "the user's own");
  Result<settings::Settings> loaded = settings::load_settings_file(path_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, settings::default_settings());
}

TEST_F(SettingsFile, SaveKeepsThePermissionsOfTheReplacedFile) {
  write_file(path_, "{}");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(settings::save_settings_file(path_, settings::default_settings()));
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A file that could not be read or parsed is never overwritten: the first save moves it aside
// whole, says so once, and writes the record beside it. A later save replaces the new file.
TEST_F(SettingsFile, AnUnreadableFileIsKeptAsideByTheFirstSave) {
  std::string wrong_type = read_file(kFixtures / "two_profiles.json");
  const std::string opacity = "\"opacity\": 0.35";
  wrong_type.replace(wrong_type.find(opacity), opacity.size(), "\"opacity\": \"0.35\"");
  const std::pair<std::string, std::string> cases[] = {
      {wrong_type, "invalid type: string \"0.35\", expected f64"},
      {"{\"opacity\": 0.5", "parse error"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {std::string(settings::kMaxSettingsFileBytes + 1, ' '), "File too large (os error 27)"},
  };
  const fs::path file = fs::canonical(dir_) / "settings.json";
  settings::Settings changed = settings::default_settings();
  changed.click_through = true;
  for (const auto& [text, reason] : cases) {
    write_file(path_, text);
    Result<settings::Settings> loaded = settings::load_settings_file(path_, last_);
    ASSERT_FALSE(loaded);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(settings::save_settings_file(path_, changed, last_));
    ASSERT_TRUE(settings::save_settings_file(path_, changed, last_));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(dir_ / "settings.json.unreadable"), text) << reason;
    EXPECT_EQ(*settings::load_settings_file(path_, last_), changed) << reason;
    EXPECT_TRUE(told.starts_with("[overlay] the settings file " + file.string() +
                                 " could not be read (" + reason))
        << told;
    EXPECT_TRUE(told.ends_with("): it is kept as " + file.string() +
                               ".unreadable, and the settings are saved anew from the defaults\n"))
        << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    fs::remove(dir_ / "settings.json.unreadable");
  }

  // The next one takes the next free name.
  write_file(dir_ / "settings.json.unreadable", "kept earlier");
  write_file(path_, "[1]");
  ASSERT_FALSE(settings::load_settings_file(path_, last_));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(settings::save_settings_file(path_, changed, last_));
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(dir_ / "settings.json.unreadable"), "kept earlier");
  EXPECT_EQ(read_file(dir_ / "settings.json.unreadable-2"), "[1]");

  // Behind a link the file it points to is moved aside, and the link stays.
  fs::create_directories(dir_ / "dotfiles");
  fs::remove(path_);
  write_file(dir_ / "dotfiles" / "overlay.json", "{,}");
  fs::create_symlink("dotfiles/overlay.json", path_);
  ASSERT_FALSE(settings::load_settings_file(path_, last_));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(settings::save_settings_file(path_, changed, last_));
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(dir_ / "dotfiles" / "overlay.json.unreadable"), "{,}");
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(*settings::load_settings_file(dir_ / "dotfiles" / "overlay.json", last_), changed);
}

// A link in the file's place that no save can write through, since the folder it leads into is
// missing or is no folder, holds nothing: the first save moves the link aside and writes a new
// file. A link to a missing file in a folder that is there is saved through, and stays.
TEST_F(SettingsFile, ALinkIntoAMissingFolderIsKeptAsideByTheFirstSave) {
  write_file(dir_ / "notes.txt", "the user's");
  fs::create_directories(dir_ / "dotfiles");
  struct LinkCase {
    std::string target;
    bool kept_aside;
  };
  const LinkCase cases[] = {{"gone/settings.json", true},
                            {"notes.txt/settings.json", true},
                            {"gone/deeper/settings.json", true},
                            {"dotfiles/settings.json", false}};
  settings::Settings changed = settings::default_settings();
  changed.click_through = true;
  for (const auto& [target, kept_aside] : cases) {
    fs::create_symlink(target, path_);
    ASSERT_FALSE(settings::load_settings_file(path_, last_)) << target;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(settings::save_settings_file(path_, changed, last_)) << target;
    ASSERT_TRUE(settings::save_settings_file(path_, changed, last_)) << target;
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(*settings::load_settings_file(path_, last_), changed) << target;
    if (kept_aside) {
      EXPECT_EQ(fs::read_symlink(dir_ / "settings.json.unreadable"), target);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_))) << target;
      EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
      fs::remove(dir_ / "settings.json.unreadable");
    } else {
      EXPECT_EQ(fs::read_symlink(path_), target);
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "settings.json.unreadable")));
      EXPECT_EQ(told, "");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "settings.json.unreadable-2"))) << target;
    fs::remove(path_);
  }
  EXPECT_EQ(read_file(dir_ / "notes.txt"), "the user's");
}

// Only the file that could not be read is moved aside: one written in its place since (by
// another copy of the program) is replaced as any other, and a missing file is simply written.
TEST_F(SettingsFile, OnlyTheFileThatCouldNotBeReadIsMovedAside) {
  write_file(path_, "{\"opacity\": null}");
  ASSERT_FALSE(settings::load_settings_file(path_, last_));
  write_file(dir_ / "other", "{\"opacity\": 0.5}");
  fs::rename(dir_ / "other", path_);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(settings::save_settings_file(path_, settings::default_settings(), last_));

  fs::remove(path_);
  ASSERT_FALSE(settings::load_settings_file(path_, last_));
  ASSERT_TRUE(settings::save_settings_file(path_, settings::default_settings(), last_));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

// A stored password that cannot be opened reads as empty, yet is not lost: each save writes its
// stored form back while its place in the record holds the empty password. Setting it anew, or
// removing its profile, ends that.
TEST_F(SettingsFile, UnopenedPasswordsAreWrittenBackUntilSetAnew) {
  write_file(path_, R"({
    "rcon_password": "enc:v1:bm90IHByb3RlY3RlZA==",
    "rcon_profiles": [
      {"id": "x", "name": "X", "host": "h", "port": 1, "password": "enc:v1:***",
       "srvfs": {"protocol": "sftp", "password": "enc:v1:AAAA"}},
      {"id": "y", "name": "Y", "host": "h", "port": 2, "password": "plain-y"},
      {"id": "x", "name": "X2", "host": "h", "port": 3, "password": "enc:v1:eDI="}]})");
  const auto stored = [&] {
    const nlohmann::json file = nlohmann::json::parse(read_file(path_));
    std::vector<std::string> forms = {file["rcon_password"]};
    for (const auto& profile : file["rcon_profiles"]) {
      forms.push_back(profile["password"]);
      forms.push_back(profile["srvfs"]["password"]);
    }
    return forms;
  };
  Result<settings::Settings> loaded = settings::load_settings_file(path_, last_);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->rcon_password, "");
  EXPECT_EQ(loaded->rcon_profiles[0].password, "");
  EXPECT_EQ(loaded->rcon_profiles[1].password, "plain-y");
  EXPECT_EQ(loaded->rcon_profiles[2].password, "");

  // Another profile goes and one comes: the places of x's passwords stay theirs.
  settings::Settings s = *loaded;
  s.opacity = 0.5;
  s.rcon_profiles.erase(s.rcon_profiles.begin() + 1);
  s.rcon_profiles.push_back(settings::RconProfile{"w", "W", "h", 4, "", {}});
  ASSERT_TRUE(settings::save_settings_file(path_, s, last_));
  EXPECT_EQ(stored(), (std::vector<std::string>{"enc:v1:bm90IHByb3RlY3RlZA==", "enc:v1:***",
                                                "enc:v1:AAAA", "enc:v1:eDI=", "", "", ""}));

  s.rcon_password = "new";
  s.rcon_profiles[1].password = "p3";
  ASSERT_TRUE(settings::save_settings_file(path_, s, last_));
  std::vector<std::string> forms = stored();
  EXPECT_EQ(std::vector<std::string>(forms.begin() + 1, forms.begin() + 3),
            (std::vector<std::string>{"enc:v1:***", "enc:v1:AAAA"}));
  Result<settings::Settings> reread = settings::load_settings_file(path_, last_);
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, s);

  // Once its profile is gone, a profile of the same id added later starts empty.
  s.rcon_profiles.erase(s.rcon_profiles.begin());
  ASSERT_TRUE(settings::save_settings_file(path_, s, last_));
  s.rcon_profiles.push_back(settings::RconProfile{"x", "X", "h", 1, "", {}});
  ASSERT_TRUE(settings::save_settings_file(path_, s, last_));
  forms = stored();
  EXPECT_EQ(forms.at(5), "");
  EXPECT_EQ(forms.at(6), "");
  EXPECT_EQ(*settings::load_settings_file(path_, last_), s);
}

// The writer and the reader agree on the largest file: a record whose file would be larger is
// not saved, and the file stays as it was.
TEST_F(SettingsFile, NoSaveWritesAFileLargerThanAStartReads) {
  settings::Settings s = settings::default_settings();
  s.rcon_password = "pw";
  s.rcon_profiles.push_back(settings::RconProfile{"a", "A", "h", 1, "p", {}});
  ASSERT_TRUE(settings::save_settings_file(path_, s));
  s.rcon_host.assign(settings::kMaxSettingsFileBytes - fs::file_size(path_), 'h');
  EXPECT_TRUE(settings::check_settings_file_size(*settings::settings_file_text(path_, s)));
  ASSERT_TRUE(settings::save_settings_file(path_, s));
  EXPECT_EQ(fs::file_size(path_), settings::kMaxSettingsFileBytes);
  EXPECT_EQ(*settings::load_settings_file(path_), s);

  settings::Settings larger = s;
  larger.rcon_host += 'h';
  const std::string error =
      "the settings would take 16777217 bytes, more than the 16777216 that a start reads back; "
      "the change is not saved";
  EXPECT_EQ(
      settings::check_settings_file_size(*settings::settings_file_text(path_, larger)).error(),
      error);
  EXPECT_EQ(settings::save_settings_file(path_, larger).error(), error);
  EXPECT_EQ(*settings::load_settings_file(path_), s);
}

// The value path: what a command argument meets, with the texts the page sees.
struct ErrorCase {
  const char* json;
  const char* error;
};

TEST(RconProfileValue, ReadingErrorsNameTheFault) {
  const ErrorCase cases[] = {
      {R"({"id":"a","name":"A","host":"h","port":1})", "missing field `password`"},
      {R"({"name":"A","host":"h","port":1,"password":"p"})", "missing field `id`"},
      {R"({"id":"a","name":"A","host":"h","port":65536,"password":"p"})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"id":"a","name":"A","host":"h","port":"1","password":"p"})",
       R"(invalid type: string "1", expected u16)"},
      {R"({"id":"a","name":"A","host":"h","port":1,"password":"p","srvfs":null})",
       "invalid type: null, expected struct SrvFsConfig"},
      {R"({"id":null,"name":"A","host":"h","port":1,"password":"p"})",
       "invalid type: null, expected a string"},
      {R"(["a","A","h",1])", "invalid length 4, expected struct RconProfile with 6 elements"},
      {R"(["a","A","h",1,"p",{},0])", "invalid length 7, expected fewer elements in array"},
      {R"("a")", R"(invalid type: string "a", expected struct RconProfile)"},
      {R"(["a","A","h",1,"p",{"protocol":"FTP"}])",
       "unknown variant `FTP`, expected one of `local`, `ftp`, `ftps`, `sftp`"},
      {R"(["a","A","h",1,"p",{"protocol":null}])", "invalid type: null, expected string or map"},
      {R"(["a","A","h",1,"p",{"protocol":3}])",
       "invalid type: integer `3`, expected string or map"},
      {R"(["a","A","h",1,"p",{"protocol":{"ftp":{}}}])", "invalid type: map, expected unit"},
      {R"(["a","A","h",1,"p",{"protocol":{"FTP":null}}])",
       "unknown variant `FTP`, expected one of `local`, `ftp`, `ftps`, `sftp`"},
      {R"(["a","A","h",1,"p",{"protocol":{}}])",
       "invalid value: map, expected map with a single key"},
      {R"(["a","A","h",1,"p",{"protocol":{"ftp":null,"sftp":null}}])",
       "invalid value: map, expected map with a single key"},
      {R"(["a","A","h",1,"p",["ftp","","",0,"","",""]])",
       "invalid length 7, expected fewer elements in array"},
      {R"(["a","A","h",1,"p",{"port":-1}])", "invalid value: integer `-1`, expected u16"},
  };
  for (const ErrorCase& c : cases) {
    Result<settings::RconProfile> profile =
        settings::rcon_profile_from_value(nlohmann::json::parse(c.json));
    ASSERT_FALSE(profile) << c.json;
    EXPECT_EQ(profile.error(), c.error) << c.json;
  }
  Result<std::vector<settings::RconProfile>> list =
      settings::deserialize_rcon_profile_list(nlohmann::json::object());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "invalid type: map, expected a sequence");
}

TEST(RconProfileValue, EveryProtocolNameReadsAndWritesBack) {
  for (SrvFsProtocol protocol :
       {SrvFsProtocol::Local, SrvFsProtocol::Ftp, SrvFsProtocol::Ftps, SrvFsProtocol::Sftp}) {
    const std::string name(srvfs::protocol_name(protocol));
    for (const std::string& form : {"\"" + name + "\"", "{\"" + name + "\":null}"}) {
      Result<SrvFsConfig> config =
          srvfs::srvfs_config_from_value(nlohmann::json::parse("{\"protocol\":" + form + "}"));
      ASSERT_TRUE(config) << form;
      EXPECT_EQ(config->protocol, protocol);
    }
  }
  EXPECT_EQ(srvfs::protocol_name(SrvFsProtocol::Sftp), "sftp");
}

// A server-access record read from a stored document's text, as the settings file reads its own.
Result<SrvFsConfig> srvfs_config_from_text(std::string_view text) {
  Result<json::Json> document = json::parse_document(text);
  if (!document) return std::move(document).take_error();
  return srvfs::srvfs_config_from_value(*document);
}

TEST(SrvFsConfigText, RepeatedKeyFailsOnlyOnTheTextPath) {
  const char* text = R"({"protocol":"ftp","port":21,"port":22})";
  Result<SrvFsConfig> from_text = srvfs_config_from_text(text);
  ASSERT_FALSE(from_text);
  EXPECT_EQ(from_text.error(), "duplicate field `port`");
  Result<SrvFsConfig> empty = srvfs_config_from_text(" {} ");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, SrvFsConfig{});
}

TEST(RconProfileList, WrittenCompactWithTheDefaultSrvfs) {
  EXPECT_EQ(settings::serialize_rcon_profile_list({}), "[]");
  EXPECT_EQ(
      settings::serialize_rcon_profile_list({settings::RconProfile{"a", "A\"", "h", 1, "p w", {}}}),
      R"([{"id":"a","name":"A\"","host":"h","port":1,"password":"p w",)"
      R"("srvfs":{"protocol":"local","log_dir":"","host":"","port":0,"user":"",)"
      R"("password":""}}])");
  Result<std::vector<settings::RconProfile>> empty =
      settings::deserialize_rcon_profile_list(nlohmann::json::parse("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(RconProfileList, LookupIsExactAndTakesTheFirstMatch) {
  const std::vector<settings::RconProfile> list = {
      {"ABC", "upper", "h", 1, "", {}},
      {"abc", "first", "h", 2, "", {}},
      {"abc", "second", "h", 3, "", {}},
      {"", "empty id", "h", 4, "", {}},
  };
  ASSERT_NE(settings::find_profile(list, "abc"), nullptr);
  EXPECT_EQ(settings::find_profile(list, "abc")->name, "first");
  EXPECT_EQ(settings::find_profile(list, "ABC")->name, "upper");
  EXPECT_EQ(settings::find_profile(list, "")->name, "empty id");
  EXPECT_EQ(settings::find_profile(list, "abc "), nullptr);
  EXPECT_EQ(settings::find_profile(list, "Abc"), nullptr);
  EXPECT_EQ(settings::clone_rcon_profile_list(list), list);
}

TEST(SettingsPatchValue, ObjectFormKeysAreOptionalAndNullIsAbsent) {
  Result<settings::SettingsPatch> empty =
      settings::deserialize_settings_patch(nlohmann::json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, settings::SettingsPatch{});

  Result<settings::SettingsPatch> some =
      settings::deserialize_settings_patch(nlohmann::json::parse(R"({
      "opacity": 0, "rcon_host": null, "rcon_port": 0, "tracking_source": "RCON",
      "hotkey_screenshot_capture": "F9", "overlay_map_id": 5, "minimap_visible": "x",
      "Opacity": "ignored", "streamer_mode": true})"));
  ASSERT_TRUE(some) << some.error();
  settings::SettingsPatch expected;
  expected.opacity = 0.0;
  expected.rcon_port = 0;
  expected.tracking_source = "RCON";
  expected.streamer_mode = true;
  EXPECT_EQ(*some, expected);
}

TEST(SettingsPatchValue, ArrayFormHoldsExactlySeventeenValues) {
  nlohmann::json values = nlohmann::json::array();
  for (int i = 0; i < 17; ++i) values.push_back(nullptr);
  values[1] = 0.5;
  values[11] = 27015;
  values[16] = false;
  Result<settings::SettingsPatch> patch = settings::deserialize_settings_patch(values);
  ASSERT_TRUE(patch) << patch.error();
  settings::SettingsPatch expected;
  expected.opacity = 0.5;
  expected.rcon_port = 27015;
  expected.streamer_mode = false;
  EXPECT_EQ(*patch, expected);

  values.push_back(nullptr);
  EXPECT_EQ(settings::deserialize_settings_patch(values).error(),
            "invalid length 18, expected fewer elements in array");
  values.erase(values.end() - 2, values.end());
  EXPECT_EQ(settings::deserialize_settings_patch(values).error(),
            "invalid length 16, expected struct SettingsPatch with 17 elements");
}

TEST(SettingsPatchValue, AWrongValueFailsTheWholePatch) {
  const ErrorCase cases[] = {
      {R"({"rcon_port":70000,"opacity":0.5})", "invalid value: integer `70000`, expected u16"},
      {R"({"rcon_port":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"rcon_port":1.5})", "invalid type: floating point `1.5`, expected u16"},
      {R"({"rcon_port":"8881"})", R"(invalid type: string "8881", expected u16)"},
      {R"({"opacity":"0.5"})", R"(invalid type: string "0.5", expected f64)"},
      {R"({"click_through":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"hotkey_toggle":["Ctrl","M"]})", "invalid type: sequence, expected a string"},
      {"5", "invalid type: integer `5`, expected struct SettingsPatch"},
      {"null", "invalid type: null, expected struct SettingsPatch"},
  };
  for (const ErrorCase& c : cases) {
    Result<settings::SettingsPatch> patch =
        settings::deserialize_settings_patch(nlohmann::json::parse(c.json));
    ASSERT_FALSE(patch) << c.json;
    EXPECT_EQ(patch.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace varnek::app
