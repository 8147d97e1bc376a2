// The server log-file access: the rules every backend shares, the local-folder backend, the
// log folder's autodetection and the commands on the headless shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/srvfs_commands.h"
#include "common/text_decode.h"
#include "dispatch_call.h"
#include "platform/net.h"
#include "srvfs/autodetect.h"
#include "srvfs/backend.h"
#include "srvfs/local_backend.h"
#include "srvfs/log_decode.h"
#include "srvfs/names.h"
#include "srvfs/tail_window.h"
#include "srvfs/utc_time.h"
#include "srvfs_test_app.h"
#include "steam_home.h"
#include "test_support.h"

namespace fs = std::filesystem;
using varnek::shell::Answer;
using namespace varnek::srvfs;
using namespace std::string_literals;
using varnek::testing::utf16le;

namespace {

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string utf16be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

SrvFsConfig local_config(std::string log_dir) {
  SrvFsConfig config;
  config.log_dir = std::move(log_dir);
  return config;
}

// --- Rules shared by the backends -----------------------------------------------------------

TEST(SrvFsRules, TailWindowIsEvenAndAtMostFourMiB) {
  struct Case {
    std::uint64_t size, offset;
    TailWindow expected;
  } cases[] = {
      {100, 100, {100, 0}},               // at the end: nothing to read
      {100, 150, {0, 100}},               // the file shrank: from the top again
      {100, 7, {6, 94}},                  // odd offset rounded down
      {10 + 4194305, 10, {10, 4194304}},  // more than 4 MiB after the start
      {15, 10, {10, 4}},                  // five bytes: the last waits for its pair
      {15, 14, {14, 0}},                  // one byte left
      {15, 15, {14, 0}},                  // the odd size handed back starts one byte earlier
      {0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tail_window(c.size, c.offset), c.expected) << c.size << " " << c.offset;
  }
}

TEST(SrvFsRules, FirstWindowIsRecognisedByMarkOrZeroBytes) {
  const std::string bom8 = "\xEF\xBB\xBF";
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"a", "a"},
      {utf16le("X=1 Y=2\n"), "X=1 Y=2\n"},  // zero bytes at odd positions
      {utf16be("X=1 Y=2\n"), "X=1 Y=2\n"},  // at even positions
      {"\xFF\xFE" + utf16le("ok"), "ok"},   // mark dropped
      {"\xFE\xFF" + utf16be("ok"), "ok"},
      {"\xFF\xFE" + bom8 + "ok", "ok"},                 // a second mark decides again
      {bom8 + "plain text", "\xEF\xBB\xBFplain text"},  // UTF-8 keeps its mark as U+FEFF
      {bom8 + utf16le("abcdef"), utf16le("abcdef")},    // marked UTF-8 with many zeros
      {"abc\0e"s, "abc\0e"s},                           // two to seven bytes: UTF-8
      {"ab\xC3(", "ab\xEF\xBF\xBD("},                   // malformed UTF-8 replaced
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_log_bytes(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
  }
}

TEST(SrvFsRules, LaterWindowsAreUtf16LeUnlessMarked) {
  EXPECT_EQ(decode_window(2, utf16le("next")), "next");
  // A UTF-8 log reads as UTF-16LE after its first window.
  EXPECT_EQ(decode_window(2, "ab"), "\xE6\x89\xA1");
  EXPECT_EQ(decode_window(2, "\xEF\xBB\xBFok"), "ok");
  EXPECT_EQ(decode_window(2, "\xFE\xFF" + utf16be("ok")), "ok");
  // U+1F600 is D83D DE00: a window cut between the halves gives one U+FFFD on each side.
  const std::string pair = "\x3D\xD8\x00\xDE"s;
  EXPECT_EQ(decode_window(2, pair), "\xF0\x9F\x98\x80");
  EXPECT_EQ(decode_window(2, pair.substr(0, 2)), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_window(4, pair.substr(2)), "\xEF\xBF\xBD");
  // A lead surrogate before an ordinary unit, and a lone last byte.
  EXPECT_EQ(decode_window(2,
                          "\x3D\xD8"
                          "A\0"
                          "B"s),
            "\xEF\xBF\xBD"
            "A\xEF\xBF\xBD");
}

// Long runs of ASCII are decoded in blocks: whatever stands at any place of a run, before,
// inside or after a block, decodes as it does alone.
TEST(SrvFsRules, OddUnitsInsideLongAsciiRunsDecodeInPlace) {
  const std::string ascii(40, 'x');
  const std::string replacement = "\xEF\xBF\xBD";
  struct Odd {
    std::string le, be, utf8;  // the unit in UTF-16LE and UTF-16BE, and its UTF-8
  } odds[] = {
      {"\xE9\x00"s, "\x00\xE9"s, "\xC3\xA9"},                          // U+00E9
      {"\x80\x00"s, "\x00\x80"s, "\xC2\x80"},                          // the first non-ASCII unit
      {"\x00\xDC"s, "\xDC\x00"s, replacement},                         // a lone trail surrogate
      {"\x3D\xD8\x00\xDE"s, "\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},  // a pair
  };
  for (const Odd& odd : odds) {
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      const std::string before = ascii.substr(0, at);
      const std::string after = ascii.substr(at);
      const std::string expected = before + odd.utf8 + after;
      EXPECT_EQ(
          decode_text(utf16le(before) + odd.le + utf16le(after), varnek::TextEncoding::Utf16Le),
          expected)
          << "LE at " << at;
      EXPECT_EQ(
          decode_text(utf16be(before) + odd.be + utf16be(after), varnek::TextEncoding::Utf16Be),
          expected)
          << "BE at " << at;
    }
  }
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    const std::string before = ascii.substr(0, at);
    const std::string after = ascii.substr(at);
    EXPECT_EQ(decode_text(before + "\xFF" + after, varnek::TextEncoding::Utf8),
              before + replacement + after)
        << "UTF-8 at " << at;
    EXPECT_EQ(decode_text(before + "\xE2\x9C\x93" + after, varnek::TextEncoding::Utf8),
              before + "\xE2\x9C\x93" + after)
        << "UTF-8 at " << at;
  }
}

TEST(SrvFsRules, UtcTimestamps) {
  EXPECT_EQ(format_utc_timestamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc_timestamp(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(format_utc_timestamp(1704110400 + 59), "2024-01-01T12:00:59Z");
  EXPECT_EQ(format_utc_timestamp(253402300800), "10000-01-01T00:00:00Z");
}

TEST(SrvFsRules, FileNamesAndListingOrder) {
  for (const char* refused : {"sub/x.log", "sub\\x.log", "x..log", ".."}) {
    auto checked = check_tail_filename(refused);
    ASSERT_FALSE(checked) << refused;
    EXPECT_EQ(checked.error(), std::string("invalid filename: ") + refused);
  }
  EXPECT_TRUE(check_tail_filename(""));
  EXPECT_TRUE(check_tail_filename("SCUM.log"));

  EXPECT_TRUE(is_log_name(".log"));
  EXPECT_FALSE(is_log_name("server.LOG"));
  EXPECT_FALSE(is_log_name("log"));

  std::vector<SrvFsLogEntry> entries = {{"app.log", 1, {}}, {"a.log.log", 0, {}},
                                        {"App.log", 0, {}}, {"a.log", 0, {}},
                                        {"app.log", 2, {}}, {"\xC3\xA9.log", 0, {}}};
  sort_by_name(entries);
  std::vector<std::pair<std::string, std::uint64_t>> order;
  for (const auto& e : entries) order.emplace_back(e.name, e.size);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::uint64_t>>{{"App.log", 0},
                                                                       {"a.log", 0},
                                                                       {"a.log.log", 0},
                                                                       {"app.log", 1},
                                                                       {"app.log", 2},
                                                                       {"\xC3\xA9.log", 0}}));
  EXPECT_EQ(
      log_entries_json({{"a.log", 3, std::nullopt}, {"b.log", 0, "x"}}),
      R"([{"name":"a.log","size":3,"modified":null},{"name":"b.log","size":0,"modified":"x"}])");
}

// A listing shows only names that a tail opens, and opens as the file listed.
TEST(SrvFsRules, ListedNamesAreNamesATailOpens) {
  const std::pair<std::string, bool> cases[] = {
      {"SCUM.log", true},     {"caf\xC3\xA9.log", true}, {".log", true},
      {"caf\xE9.log", false}, {"a\0b.log"s, false},      {"sub/x.log", false},
      {"sub\\x.log", false},  {"x..log", false},         {"server.LOG", false},
  };
  for (const auto& [name, listed] : cases) EXPECT_EQ(is_listed_log_name(name), listed) << name;
}

TEST(SrvFsRules, OpenBackendRefusesOnlyABlankLocalFolder) {
  for (const char* blank : {"", "   ", "\t\xE3\x80\x80"}) {
    auto backend = open_backend(local_config(blank), {});
    ASSERT_FALSE(backend) << blank;
    EXPECT_EQ(backend.error(), "log directory is empty");
  }
  // Remote backends are built without looking at host or login.
  for (SrvFsProtocol protocol : {SrvFsProtocol::Ftp, SrvFsProtocol::Ftps, SrvFsProtocol::Sftp}) {
    SrvFsConfig config;
    config.protocol = protocol;
    EXPECT_TRUE(open_backend(config, {}));
  }
}

// --- Local folder ----------------------------------------------------------------------------

class LocalFolder : public ::testing::Test {
 protected:
  LocalBackend backend() { return LocalBackend(dir_.path().string()); }
  fs::path at(const std::string& name) { return dir_.path() / name; }
  varnek::testing_support::ScratchDir dir_{"varnek-srvfs"};
};

TEST_F(LocalFolder, ListsRegularLogFilesByName) {
  write_file(at("a.log"), "0123456789");
  write_file(at("B.log"), "12");
  write_file(at("c.LOG"), "x");
  write_file(at("x.txt"), "x");
  fs::create_directories(at("sub.log"));
  fs::create_symlink("a.log", at("y.log"));
  fs::create_symlink("sub.log", at("d.log"));
  write_file(at("old.log"), "");
  fs::last_write_time(at("old.log"), std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
                                         std::chrono::seconds(-315619200))));  // 1960-01-01
  const auto when =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1704110400)));
  fs::last_write_time(at("a.log"), when);

  auto listed = backend().list_logs();
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> names;
  for (const auto& e : *listed) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B.log", "a.log", "old.log", "y.log"}));
  EXPECT_EQ((*listed)[1], (SrvFsLogEntry{"a.log", 10, "2024-01-01T12:00:00Z"}));
  EXPECT_EQ((*listed)[2].modified, std::nullopt);  // before 1970
  EXPECT_EQ((*listed)[3].size, 5u);                // the link's own size, not its target's
}

TEST_F(LocalFolder, FolderErrors) {
  write_file(at("file"), "x");
  const std::string file = at("file").string();
  LocalBackend on_file(file);
  EXPECT_EQ(on_file.test_connection().error(), file + " is not a directory");
  EXPECT_EQ(on_file.list_logs().error(), "read_dir failed: Not a directory (os error 20)");

  const std::string missing = at("missing").string();
  LocalBackend gone(missing);
  EXPECT_EQ(gone.test_connection().error(),
            "cannot read " + missing + ": No such file or directory (os error 2)");
  // A blank around the folder is part of its name.
  LocalBackend padded(" " + dir_.path().string());
  EXPECT_FALSE(padded.test_connection());
  EXPECT_TRUE(backend().test_connection());
}

TEST_F(LocalFolder, TailsOneWindowAtATime) {
  const std::string log = utf16le("X=1 Y=2\nX=3 Y=4\n");  // 32 bytes
  write_file(at("SCUM.log"), log);
  auto b = backend();
  auto tail = [&](std::uint64_t offset) {
    auto chunk = b.tail_log("SCUM.log", offset);
    EXPECT_TRUE(chunk) << chunk.error();
    return chunk ? *chunk : SrvFsTailChunk{};
  };
  EXPECT_EQ(tail(0), (SrvFsTailChunk{32, 32, "X=1 Y=2\nX=3 Y=4\n"}));
  EXPECT_EQ(tail(16), (SrvFsTailChunk{32, 32, "X=3 Y=4\n"}));
  EXPECT_EQ(tail(17), (SrvFsTailChunk{32, 32, "X=3 Y=4\n"}));
  EXPECT_EQ(tail(32), (SrvFsTailChunk{32, 32, ""}));
  // Past the end: the file was replaced, read from the top as a first window.
  EXPECT_EQ(tail(1000), (SrvFsTailChunk{32, 32, "X=1 Y=2\nX=3 Y=4\n"}));

  write_file(at("big.log"), std::string(kTailWindowLimit + 10, 'a'));
  auto big = b.tail_log("big.log", 3);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->next_offset, 2 + kTailWindowLimit);
  EXPECT_EQ(big->text.size(), kTailWindowLimit / 2 * 3);  // UTF-16LE "aa" is U+6161
}

TEST_F(LocalFolder, TailRefusesNamesOutsideTheFolder) {
  write_file(at("a.log"), "abcdefgh");
  auto b = backend();
  for (const char* name : {"C:x.log", "sub/a.log", "..\\a.log", "x..log"}) {
    auto chunk = b.tail_log(name, 0);
    ASSERT_FALSE(chunk) << name;
    EXPECT_EQ(chunk.error(), std::string("invalid filename: ") + name);
  }
  const std::string missing = (dir_.path() / "none.log").string();
  EXPECT_EQ(b.tail_log("none.log", 0).error(),
            "open " + missing + " failed: No such file or directory (os error 2)");
  // The empty name passes the check and names the folder itself, which is no log.
  auto folder = b.tail_log("", 0);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().ends_with("failed: Is a directory (os error 21)")) << folder.error();
}

// A log name given to something that is not a regular file fails at once and leaves it.
TEST_F(LocalFolder, TailRefusesAPipeOrAFolderAtOnce) {
  ASSERT_EQ(::mkfifo(at("x.log").c_str(), 0600), 0);
  fs::create_directories(at("d.log"));
  auto b = backend();
  EXPECT_EQ(b.tail_log("x.log", 0).error(),
            "open " + at("x.log").string() + " failed: not a regular file");
  EXPECT_EQ(b.tail_log("d.log", 0).error(),
            "open " + at("d.log").string() + " failed: Is a directory (os error 21)");
  EXPECT_EQ(fs::status(at("x.log")).type(), fs::file_type::fifo);
  // Neither is listed.
  auto listed = b.list_logs();
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

// A NUL would end the folder's path for the file system, and another folder would be read.
TEST_F(LocalFolder, AFolderWithANulIsRefused) {
  write_file(at("a.log"), "x");
  const std::string folder = dir_.path().string() + "\0/elsewhere"s;
  LocalBackend b(folder);
  const std::string nul = "the path contains a NUL character";
  EXPECT_EQ(b.test_connection().error(), "cannot read " + folder + ": " + nul);
  EXPECT_EQ(b.list_logs().error(), "read_dir failed: " + nul);
  EXPECT_EQ(b.tail_log("a.log", 0).error(), "open " + folder + "/a.log failed: " + nul);
}

// --- Autodetection ---------------------------------------------------------------------------

using varnek::testing::SteamHome;

varnek::app::EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

const fs::path kTail = fs::path("SCUM Server") / "SCUM" / "Saved" / "SaveFiles" / "Logs";

TEST(SrvFsAutodetect, OneCandidatePerLibraryInOrder) {
  EXPECT_EQ(server_log_dir_candidates({"/steam", "/disk/SteamLibrary"}),
            (std::vector<fs::path>{fs::path("/steam/steamapps/common") / kTail,
                                   fs::path("/disk/SteamLibrary/steamapps/common") / kTail}));
  EXPECT_EQ(server_log_dir_candidates({}), std::vector<fs::path>{});
}

TEST(SrvFsAutodetect, TheFirstLibraryHoldingTheServerWins) {
  SteamHome steam("autodetect");
  steam.use();
  EXPECT_EQ(autodetect_server_log_dir(), std::nullopt);
  const fs::path native = steam.native();
  const fs::path flatpak = steam.flatpak();
  const fs::path extra = steam.elsewhere("disk") / "SteamLibrary";
  SteamHome::list_libraries(flatpak, {extra});
  EXPECT_EQ(autodetect_server_log_dir(), std::nullopt);

  // The Windows places are not paths here: nothing is looked for in the working folder.
  varnek::testing_support::ScratchDir work("varnek-srvfs-work");
  const fs::path before = fs::current_path();
  fs::current_path(work.path());
  fs::create_directories(fs::path("C:\\Steam\\steamapps\\common") / kTail);
  fs::create_directories(fs::path("steamapps/common") / kTail);
  const auto relative = autodetect_server_log_dir();
  fs::current_path(before);
  EXPECT_EQ(relative, std::nullopt);

  // A library that libraryfolders.vdf lists, then the Flatpak Steam (a file named Logs counts),
  // then the native one.
  EXPECT_EQ(autodetect_server_log_dir(), SteamHome::server_logs(extra));
  const fs::path flatpak_logs = flatpak / "steamapps" / "common" / kTail;
  fs::create_directories(flatpak_logs.parent_path());
  write_file(flatpak_logs, "");
  EXPECT_EQ(autodetect_server_log_dir(), flatpak_logs);
  EXPECT_EQ(autodetect_server_log_dir(), SteamHome::server_logs(native));
}

TEST(SrvFsAutodetect, PickerStartsAtTheServerThenProfileThenHome) {
  SteamHome steam("srvfs-picker");
  steam.use();
  const fs::path logs = SteamHome::server_logs(steam.flatpak());
  using varnek::app::srvfs_picker_start_dir;
  EXPECT_EQ(srvfs_picker_start_dir(env_of({{"USERPROFILE", "/u"}, {"HOME", "/h"}})), logs);
  fs::remove_all(steam.flatpak());
  EXPECT_EQ(srvfs_picker_start_dir(env_of({{"USERPROFILE", "/u"}, {"HOME", "/h"}})),
            fs::path("/u"));
  EXPECT_EQ(srvfs_picker_start_dir(env_of({{"HOME", "/h"}})), fs::path("/h"));
  EXPECT_EQ(srvfs_picker_start_dir(env_of({})), std::nullopt);
}

// --- Commands ----------------------------------------------------------------------------------

class SrvFsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.path() / "SCUM.log", utf16le("X=1 Y=2\n"));
    write_file(dir_.path() / "other.txt", "");
    app_ = varnek::testing::srvfs_app({
        varnek::testing::srvfs_profile("local", local_config(dir_.path().string())),
        varnek::testing::srvfs_profile("blank", local_config("   ")),
    });
  }
  Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return *varnek::testing::dispatch_call(app_, name, std::move(args));
  }
  varnek::testing_support::ScratchDir dir_{"varnek-srvfs"};
  std::shared_ptr<varnek::shell::HeadlessApp> app_;
};

TEST_F(SrvFsCommands, BackendCommandsAnswerTheirResults) {
  EXPECT_EQ(call("srvfs_test_connection", {{"profileId", "local"}}), (Answer{true, "null"}));
  const auto listed = call("srvfs_list_logs", {{"profileId", "local"}});
  ASSERT_TRUE(listed.ok) << listed.payload;
  EXPECT_TRUE(listed.payload.starts_with(R"([{"name":"SCUM.log","size":16,"modified":")"))
      << listed.payload;
  EXPECT_EQ(
      call("srvfs_tail_log", {{"profileId", "local"}, {"filename", "SCUM.log"}, {"fromOffset", 0}}),
      (Answer{true, R"({"next_offset":16,"file_size":16,"text":"X=1 Y=2\n"})"}));
}

TEST_F(SrvFsCommands, FailuresAreTheirTexts) {
  for (const char* command : {"srvfs_test_connection", "srvfs_list_logs", "srvfs_tail_log"}) {
    const nlohmann::json blank = {{"profileId", "blank"}, {"filename", "a.log"}, {"fromOffset", 0}};
    EXPECT_EQ(call(command, blank), (Answer{false, "log directory is empty"})) << command;
    const nlohmann::json unknown = {
        {"profileId", "LOCAL"}, {"filename", "a.log"}, {"fromOffset", 0}};
    EXPECT_EQ(call(command, unknown), (Answer{false, "profile LOCAL not found"})) << command;
  }
  // Arguments are read before the profile is looked up.
  EXPECT_EQ(call("srvfs_tail_log", {{"profileId", "nobody"}, {"filename", "a.log"}}),
            (Answer{false,
                    "invalid args `fromOffset` for command `srvfs_tail_log`: command "
                    "srvfs_tail_log missing required key fromOffset"}));
  EXPECT_FALSE(
      call("srvfs_tail_log", {{"profileId", "local"}, {"filename", "SCUM.log"}, {"fromOffset", -1}})
          .ok);
  EXPECT_EQ(call("srvfs_tail_log",
                 {{"profileId", "local"}, {"filename", "../SCUM.log"}, {"fromOffset", 0}}),
            (Answer{false, "invalid filename: ../SCUM.log"}));
}

// A NUL would cut the name short, for the file system as for a server, and another file would
// be read: every backend refuses it before anything is opened or connected.
TEST_F(SrvFsCommands, ANameWithANulIsRefused) {
  const std::string name("SCUM.log\0.txt", 13);
  EXPECT_EQ(call("srvfs_tail_log", {{"profileId", "local"}, {"filename", name}, {"fromOffset", 0}}),
            (Answer{false, "invalid filename: " + name}));
  for (SrvFsProtocol protocol : {SrvFsProtocol::Ftp, SrvFsProtocol::Sftp}) {
    SrvFsConfig remote;
    remote.protocol = protocol;
    remote.host = "127.0.0.1";
    remote.port = 1;  // nothing listens: a connection would fail otherwise
    auto backend = open_backend(remote, {});
    ASSERT_TRUE(backend);
    EXPECT_EQ((*backend)->tail_log(std::string("SCUM.log\0", 9), 0).error(),
              std::string("invalid filename: SCUM.log\0", 27));
  }
}

TEST_F(SrvFsCommands, ConcurrentTailsBothAnswer) {
  std::vector<std::optional<Answer>> answers(2);
  for (auto& answer : answers) {
    varnek::shell::InvokeCall c;
    c.name = "srvfs_tail_log";
    c.body = nlohmann::json{{"profileId", "local"}, {"filename", "SCUM.log"}, {"fromOffset", 8}};
    c.app = app_;
    c.reply = varnek::shell::Responder([&, slot = &answer](bool ok, std::string payload) {
      app_->run_on_main_thread([slot, ok, payload] { *slot = Answer{ok, payload}; });
    });
    ASSERT_TRUE(varnek::app::invoke_handler(c));
  }
  ASSERT_TRUE(app_->wait_until([&] { return answers[0] && answers[1]; }));
  for (const auto& answer : answers) {
    EXPECT_EQ(*answer, (Answer{true, R"({"next_offset":16,"file_size":16,"text":"Y=2\n"})"}));
  }
}

// A server that accepts connections and never says a word, until it hangs up on them all.
class SilentServer {
 public:
  SilentServer() {
    auto listener = varnek::platform::tcp_listen("127.0.0.1", 0);
    EXPECT_TRUE(listener.ok()) << listener.error();
    if (!listener) return;
    port_ = listener->local_port();
    accepting_ = std::thread([this, listener = std::move(listener).value()]() mutable {
      for (;;) {
        auto stream = listener.accept();
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (stream && !hung_up_) streams_.push_back(std::move(stream).value());
        changed_.notify_all();
      }
    });
  }
  ~SilentServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    if (!accepting_.joinable()) return;
    (void)varnek::platform::tcp_connect("127.0.0.1", port_, std::chrono::seconds(5));
    accepting_.join();
  }
  std::uint16_t port() const { return port_; }
  // False when fewer connections come within a generous deadline.
  bool wait_connections(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return streams_.size() >= count; });
  }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return streams_.size();
  }
  void hang_up() {
    std::lock_guard lock(mutex_);
    hung_up_ = true;
    streams_.clear();
  }

 private:
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<varnek::platform::TcpStream> streams_;
  bool hung_up_ = false;
  bool stopping_ = false;
  std::thread accepting_;
};

// Each call to a silent server holds a blocking thread for the server's whole time-out; however
// many are held, a call to a local folder still gets a thread of its own.
TEST_F(SrvFsCommands, SilentServersHoldNoOtherCallUp) {
  SilentServer silent;
  SrvFsConfig ftp;
  ftp.protocol = SrvFsProtocol::Ftp;
  ftp.log_dir = "logs";
  ftp.host = "127.0.0.1";
  ftp.port = silent.port();
  ftp.user = "tester";
  ftp.password = "secret";
  auto app = varnek::testing::srvfs_app({
      varnek::testing::srvfs_profile("silent", ftp),
      varnek::testing::srvfs_profile("local", local_config(dir_.path().string())),
  });
  constexpr std::size_t kSilentCalls = 32;
  std::vector<std::optional<Answer>> answers(kSilentCalls);
  for (auto& answer : answers) {
    varnek::shell::InvokeCall c;
    c.name = "srvfs_list_logs";
    c.body = nlohmann::json{{"profileId", "silent"}};
    c.app = app;
    c.reply = varnek::shell::Responder([&, slot = &answer](bool ok, std::string payload) {
      app->run_on_main_thread([slot, ok, payload] { *slot = Answer{ok, payload}; });
    });
    ASSERT_TRUE(varnek::app::invoke_handler(c));
  }
  EXPECT_TRUE(silent.wait_connections(kSilentCalls))
      << silent.connections() << " of " << kSilentCalls << " calls reached the server";

  const auto local =
      varnek::testing::dispatch_call(app, "srvfs_list_logs", {{"profileId", "local"}});
  ASSERT_TRUE(local.has_value()) << "the local folder's listing waited for the silent server";
  EXPECT_TRUE(local->payload.starts_with(R"([{"name":"SCUM.log")")) << local->payload;
  EXPECT_TRUE(std::none_of(answers.begin(), answers.end(), [](const auto& a) { return a; }));

  // Hanging up ends the silent calls at once instead of after the server's time-out.
  silent.hang_up();
  ASSERT_TRUE(app->wait_until([&] {
    return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a; });
  }));
  for (const auto& answer : answers) EXPECT_FALSE(answer->ok) << answer->payload;
}

// A server that takes the connection and never says a word ends the operation at the time-out,
// with the same text for every protocol.
TEST(SrvFsSilence, ASilentServerTimesOut) {
  SilentServer silent;
  varnek::testing_support::ScratchDir keys("varnek-srvfs-keys");
  const std::pair<SrvFsProtocol, std::string> cases[] = {
      {SrvFsProtocol::Ftp,
       "FTP connect failed: Connection error: Connection timed out (os error 110)"},
      {SrvFsProtocol::Sftp,
       "SSH handshake failed: [Session(-9)] Connection timed out (os error 110)"},
  };
  for (const auto& [protocol, error] : cases) {
    SrvFsConfig config;
    config.protocol = protocol;
    config.host = "127.0.0.1";
    config.port = silent.port();
    auto backend = open_backend(config, {keys.path() / "known_hosts", std::chrono::seconds(1)});
    ASSERT_TRUE(backend);
    EXPECT_EQ((*backend)->test_connection().error(), error);
  }
}

TEST_F(SrvFsCommands, PickerAndAutodetect) {
  SteamHome steam("srvfs-commands");
  steam.use();
  EXPECT_EQ(call("srvfs_autodetect_log_dir"), (Answer{true, "null"}));
  const fs::path logs = SteamHome::server_logs(steam.native());
  EXPECT_EQ(call("srvfs_autodetect_log_dir"), (Answer{true, "\"" + logs.string() + "\""}));

  app_->dialog_facility().answer_next(varnek::shell::PickedPath{true, "/srv/Logs"});
  EXPECT_EQ(call("srvfs_pick_log_dir"), (Answer{true, R"("/srv/Logs")"}));
  app_->dialog_facility().answer_next(varnek::shell::PickedPath{false, "smb://x/Logs"});
  EXPECT_EQ(call("srvfs_pick_log_dir"), (Answer{true, "null"}));
  EXPECT_EQ(call("srvfs_pick_log_dir"), (Answer{true, "null"}));  // cancelled

  const auto requests = app_->dialog_facility().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].folder);
  EXPECT_EQ(requests[0].options.title, "Pick the SCUM dedicated server's SaveFiles/Logs folder");
  EXPECT_EQ(requests[0].options.start_dir, logs);
}

}  // namespace
