// The shell layer on the headless backend: the shortcut grammar, the runtime, the call path
// with the shell's own page commands, the event subscriptions and the page bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "shell/blocking_pool.h"
#include "shell/bridge_script.h"
#include "shell/headless/headless_app.h"
#include "shell/runtime.h"
#include "shell/shortcut.h"
#include "test_support.h"

namespace varnek::shell {
namespace {

using nlohmann::json;
using testing_support::eventually;

// ---------------------------------------------------------------- shortcut grammar

struct ParseCase {
  const char* text;
  std::uint8_t modifiers;
  const char* key;
};

TEST(ShortcutGrammar, ParsesModifierNamesAndOneKey) {
  const ParseCase cases[] = {
      {"Ctrl+M", kModCtrl, "M"},
      {"F8", 0, "F8"},
      {"ctrl+shift+m", kModCtrl | kModShift, "M"},
      {"Control+Option+F24", kModCtrl | kModAlt, "F24"},
      {"Super+Space", kModSuper, "Space"},
      {"Meta+Enter", kModSuper, "Enter"},
      {"Cmd+Tab", kModSuper, "Tab"},
      {"CommandOrControl+Escape", kModCtrl, "Escape"},
      {"Alt+Backspace", kModAlt, "Backspace"},
      {"Shift+ArrowUp", kModShift, "ArrowUp"},
      {"Shift+Left", kModShift, "ArrowLeft"},
      {"Ctrl+Shift+1", kModCtrl | kModShift, "Digit1"},
      {"Ctrl+Digit0", kModCtrl, "Digit0"},
      {"Numpad7", 0, "Numpad7"},
      {"Ctrl+NumpadAdd", kModCtrl, "NumpadAdd"},
      {"Ctrl+Minus", kModCtrl, "Minus"},
      {"Ctrl+Equal", kModCtrl, "Equal"},
      {"Ctrl + KeyK", kModCtrl, "K"},
  };
  for (const ParseCase& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
}

TEST(ShortcutGrammar, RefusesTextsWithoutExactlyOneTrailingKey) {
  for (const char* text : {"", "Ctrl+", "Ctrl+Shift", "M+Ctrl+K", "+M", "Ctrl++M", "F0", "F25",
                           "Ctrl+Hyper", "Ctrl+MM", "Numpad10"}) {
    EXPECT_FALSE(parse_shortcut(text)) << '"' << text << '"';
  }
}

TEST(ShortcutGrammar, EqualityIsOnModifiersAndKeyAlone) {
  EXPECT_EQ(*parse_shortcut("Shift+Ctrl+M"), *parse_shortcut("ctrl+SHIFT+m"));
  EXPECT_EQ(*parse_shortcut("Control+1"), *parse_shortcut("Ctrl+Digit1"));
  EXPECT_NE(*parse_shortcut("Ctrl+M"), *parse_shortcut("Ctrl+Shift+M"));
  EXPECT_NE(*parse_shortcut("Ctrl+1"), *parse_shortcut("Ctrl+Numpad1"));
  for (const char* text : {"Ctrl+Shift+M", "Alt+Super+F8", "Ctrl+Digit1", "NumpadEnter"})
    EXPECT_EQ(*parse_shortcut(shortcut_to_string(*parse_shortcut(text))), *parse_shortcut(text));
  EXPECT_EQ(shortcut_to_string(*parse_shortcut("shift+alt+ctrl+super+m")),
            "Ctrl+Shift+Alt+Super+M");
}

// ---------------------------------------------------------------- runtime

TEST(Runtime, BlockingOutcomeOrPanicReachesTheMainLoop) {
  std::mutex mutex;
  std::vector<std::function<void()>> main_queue;
  Runtime runtime(2, [&](std::function<void()> work) {
    std::lock_guard lock(mutex);
    main_queue.push_back(std::move(work));
  });
  std::atomic<int> done{0};
  std::vector<std::string> outcomes(2);
  runtime.run_blocking([] { return 42; },
                       [&](Result<int> r) {
                         runtime.post_main([&, text = r ? std::to_string(*r) : r.error()] {
                           outcomes[0] = text;
                           ++done;
                         });
                       });
  runtime.run_blocking([]() -> int { throw std::runtime_error("disk on fire"); },
                       [&](Result<int> r) {
                         runtime.post_main([&, text = r ? std::string("ok") : r.error()] {
                           outcomes[1] = text;
                           ++done;
                         });
                       });
  // Drain the "main loop" on this thread until both outcomes arrived.
  eventually([&] {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex);
      batch.swap(main_queue);
    }
    for (auto& work : batch) work();
    return done == 2;
  });
  ASSERT_EQ(done, 2);
  EXPECT_EQ(outcomes[0], "42");
  EXPECT_TRUE(outcomes[1].starts_with("task ")) << outcomes[1];
  EXPECT_TRUE(outcomes[1].ends_with(" panicked with message disk on fire")) << outcomes[1];
}

// Jobs held in the pool until the test lets them go.
class HeldJobs {
 public:
  std::function<void()> job() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      ++finished_;
      changed_.notify_all();
    };
  }
  // False when the count is not reached within a generous deadline.
  bool wait_started(int count) {
    return wait([&] { return started_ >= count; });
  }
  bool wait_finished(int count) {
    return wait([&] { return finished_ >= count; });
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  template <class Done>
  bool wait(Done done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), done);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int finished_ = 0;
  bool released_ = false;
};

// Lets the held jobs go before the pool, declared earlier, waits for them, also when a test
// stops early.
struct ReleaseAtEnd {
  HeldJobs& jobs;
  ~ReleaseAtEnd() { jobs.release(); }
};

TEST(BlockingPool, EveryJobGetsAThreadWhileNoneIsIdle) {
  HeldJobs held;
  BlockingPool pool(512, std::chrono::seconds(10));
  ReleaseAtEnd release{held};
  for (int i = 0; i < 32; ++i) pool.post(held.job());
  ASSERT_TRUE(held.wait_started(32)) << held.started() << " of 32 jobs started";
  EXPECT_EQ(pool.threads(), 32u);
}

TEST(BlockingPool, BeyondTheCapJobsQueueAndIdleThreadsEnd) {
  HeldJobs held;
  HeldJobs later;
  BlockingPool pool(2, std::chrono::milliseconds(20));
  ReleaseAtEnd release{held};
  ReleaseAtEnd release_later{later};
  for (int i = 0; i < 3; ++i) pool.post(held.job());
  ASSERT_TRUE(held.wait_started(2));
  EXPECT_EQ(pool.threads(), 2u);
  EXPECT_EQ(held.started(), 2);
  held.release();
  ASSERT_TRUE(held.wait_finished(3));
  EXPECT_TRUE(eventually([&] { return pool.threads() == 0; }));
  // A job after that gets a new thread.
  pool.post(later.job());
  EXPECT_TRUE(later.wait_started(1));
}

TEST(BlockingPool, JobsPostedBeforeTheEndStillRun) {
  std::atomic<int> ran{0};
  {
    BlockingPool pool(1, std::chrono::seconds(10));
    for (int i = 0; i < 5; ++i) {
      pool.post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++ran;
      });
    }
  }
  EXPECT_EQ(ran, 5);
}

// ---------------------------------------------------------------- the call path

constexpr const char* kBase = "https://web.test";

AppConfig test_config() {
  AppConfig config;
  config.product_name = "varnek_map overlay";
  config.version = "0.5.17";
  config.identifier = "com.varnek.overlay";
  config.web_base_url = kBase;
  config.main_window.label = "main";
  config.main_window.url = {WindowUrl::Kind::Embedded, "index.html"};
  config.main_window.visible = false;
  config.capabilities.windows = {"main", "minimap", "settings"};
  config.capabilities.remote_patterns = {kBase, std::string(kBase) + "/*"};
  for (const char* name : {"plugin:app|version",
                           "plugin:app|name",
                           "plugin:app|identifier",
                           "plugin:event|listen",
                           "plugin:event|unlisten",
                           "plugin:event|emit",
                           "plugin:event|emit_to",
                           "plugin:tray|new",
                           "plugin:window|set_ignore_cursor_events",
                           "plugin:window|inner_size",
                           "plugin:window|set_position",
                           "plugin:window|outer_position",
                           "plugin:window|show",
                           "plugin:window|is_visible",
                           "plugin:window|primary_monitor",
                           "plugin:window|get_all_windows",
                           "plugin:autostart|enable",
                           "plugin:autostart|is_enabled",
                           "plugin:dialog|open",
                           "plugin:updater|check",
                           "plugin:updater|download_and_install",
                           "plugin:path|join",
                           "echo_args",
                           "later"})
    config.capabilities.commands.emplace_back(name);
  return config;
}

// Calls of "later", answered by the test when it chooses, as a task's would be.
std::vector<Responder>& later_calls() {
  static std::vector<Responder> calls;
  return calls;
}

// The dispatcher of these tests: one command that answers its arguments back, and "later".
bool echo_dispatcher(InvokeCall& call) {
  if (call.name == "later") {
    later_calls().push_back(std::move(call.reply));
    return true;
  }
  if (call.name != "echo_args") return false;
  if (std::holds_alternative<RawBody>(call.body)) {
    call.reply.reject("bytes");
  } else {
    call.reply.resolve(std::get<json>(call.body).dump());
  }
  return true;
}

WindowDefinition window_named(const char* label, double width = 800, double height = 600) {
  WindowDefinition definition;
  definition.label = label;
  definition.width = width;
  definition.height = height;
  return definition;
}

class CallPath : public ::testing::Test {
 protected:
  void SetUp() override {
    AppBuilder builder;
    builder.invoke_handler = echo_dispatcher;
    later_calls().clear();
    app = build_headless(std::move(builder), test_config());
    ASSERT_TRUE(app->window("main"));
  }
  Answer remote(const std::string& name, json args = json::object(),
                const std::string& label = "main") {
    return app->call(name, std::move(args), label, std::string(kBase) + "/map?x=1");
  }
  std::shared_ptr<HeadlessApp> app;
};

TEST_F(CallPath, AnswersFromTheConfigurationAndRefusesWhatIsNotGranted) {
  EXPECT_EQ(app->call("plugin:app|version"), (Answer{true, "\"0.5.17\""}));
  EXPECT_EQ(remote("plugin:app|name"), (Answer{true, "\"varnek_map overlay\""}));
  EXPECT_EQ(remote("plugin:app|bundle_type"),
            (Answer{false, "Command plugin:app|bundle_type not allowed by ACL"}));
  EXPECT_EQ(remote("plugin:tray|new"),
            (Answer{false, "plugin:tray|new is not supported by this shell"}));
  // Bare names: granted ones reach the dispatcher, others are simply unknown.
  EXPECT_EQ(remote("echo_args", {{"a", 1}}), (Answer{true, R"({"a":1})"}));
  EXPECT_EQ(remote("nope"), (Answer{false, "Command nope not found"}));
  EXPECT_EQ(app->call("echo_args", json::object(), "main", "https://evil.test/"),
            (Answer{false, "Command echo_args not allowed by ACL"}));
  EXPECT_EQ(app->call("nope", json::object(), "main", "https://evil.test/"),
            (Answer{false, "Command nope not found"}));
}

TEST_F(CallPath, EventsReachOnlyTheWindowsThatListen) {
  ASSERT_TRUE(app->build_window(window_named("minimap")));
  ASSERT_TRUE(app->build_window(window_named("settings")));
  auto main = app->window("main");
  auto minimap = app->window("minimap");
  auto settings = app->window("settings");

  Answer listened = remote("plugin:event|listen", {{"event", "auto-pin-position"}});
  ASSERT_TRUE(listened.ok) << listened.payload;
  ASSERT_TRUE(remote("plugin:event|listen", {{"event", "locate-result"}}, "minimap").ok);

  ASSERT_TRUE(app->emit("auto-pin-position", R"({"x":1.5})"));
  ASSERT_TRUE(app->emit("locate-result", "true"));
  EXPECT_FALSE(app->emit("auto-pin-position", "{not json"));
  EXPECT_FALSE(app->emit("bad name", "null"));
  app->run_until_idle();
  EXPECT_EQ(main->scripts(),
            std::vector<std::string>{R"(window.__varnek_event("auto-pin-position", {"x":1.5}))"});
  EXPECT_EQ(minimap->scripts(),
            std::vector<std::string>{R"(window.__varnek_event("locate-result", true))"});
  EXPECT_TRUE(settings->scripts().empty());

  // A page's own emit goes to every listener; emit_to to the one window.
  EXPECT_TRUE(remote("plugin:event|emit_to",
                     {{"target", "minimap"}, {"event", "auto-pin-position"}, {"payload", 2}})
                  .ok);
  EXPECT_TRUE(remote("plugin:event|listen", {{"event", "auto-pin-position"}}, "minimap").ok);
  EXPECT_TRUE(remote("plugin:event|emit_to",
                     {{"target", "minimap"}, {"event", "auto-pin-position"}, {"payload", 3}})
                  .ok);
  app->run_until_idle();
  EXPECT_EQ(main->scripts().size(), 1u);
  EXPECT_EQ(minimap->scripts().back(), R"(window.__varnek_event("auto-pin-position", 3))");

  // After unlisten the window hears nothing more of that name.
  main->clear_log();
  EXPECT_TRUE(remote("plugin:event|unlisten",
                     {{"event", "auto-pin-position"}, {"eventId", json::parse(listened.payload)}})
                  .ok);
  ASSERT_TRUE(app->emit("auto-pin-position", "null"));
  app->run_until_idle();
  EXPECT_TRUE(main->scripts().empty());
}

TEST_F(CallPath, WindowCommandsActOnTheCallingOrNamedWindow) {
  auto main = app->window("main");
  EXPECT_EQ(remote("plugin:window|set_ignore_cursor_events", {{"value", true}}),
            (Answer{true, "null"}));
  EXPECT_TRUE(main->ignores_cursor_events());

  ASSERT_TRUE(app->build_window(window_named("minimap", 360, 200)));
  EXPECT_EQ(remote("plugin:window|inner_size", {{"label", "minimap"}}),
            (Answer{true, R"({"height":200,"width":360})"}));
  EXPECT_EQ(
      remote("plugin:window|set_position", {{"value", {{"Physical", {{"x", -10}, {"y", 20}}}}}}),
      (Answer{true, "null"}));
  EXPECT_EQ(main->position(), (PhysicalPosition{-10, 20}));
  EXPECT_EQ(remote("plugin:window|get_all_windows"), (Answer{true, R"(["main","minimap"])"}));
  EXPECT_EQ(remote("plugin:window|show", {{"label", "rcon-admin"}}),
            (Answer{false, "window not found: rcon-admin"}));

  const struct {
    json args;
    const char* error;
  } bad[] = {
      {json::object(),
       "invalid args `value` for command `plugin:window|set_ignore_cursor_events`: command "
       "plugin:window|set_ignore_cursor_events missing required key value"},
      {{{"value", "yes"}},
       "invalid args `value` for command `plugin:window|set_ignore_cursor_events`: invalid "
       "type: string \"yes\", expected a boolean"},
  };
  for (const auto& b : bad)
    EXPECT_EQ(remote("plugin:window|set_ignore_cursor_events", b.args), (Answer{false, b.error}));

  main->fail("is_visible", "display gone");
  EXPECT_EQ(remote("plugin:window|is_visible"), (Answer{false, "display gone"}));
  EXPECT_EQ(remote("plugin:window|primary_monitor"), (Answer{true, "null"}));
  app->set_monitors({{"DP-1", {0, 0}, {2560, 1440}, 1.5}}, 0);
  EXPECT_EQ(json::parse(remote("plugin:window|primary_monitor").payload),
            json::parse(R"({"name":"DP-1","position":{"x":0,"y":0},
                            "size":{"width":2560,"height":1440},"scale_factor":1.5})"));
}

TEST_F(CallPath, FacilitiesAnswerThroughTheirInterfaces) {
  EXPECT_EQ(remote("plugin:autostart|enable"), (Answer{true, "null"}));
  EXPECT_EQ(remote("plugin:autostart|is_enabled"), (Answer{true, "true"}));
  app->autostart_facility().fail("no config folder");
  EXPECT_EQ(remote("plugin:autostart|enable"), (Answer{false, "no config folder"}));

  app->dialog_facility().answer_next(PickedPath{true, "/logs/SCUM.log"});
  EXPECT_EQ(
      remote("plugin:dialog|open",
             {{"options",
               {{"title", "Pick"}, {"filters", {{{"name", "Logs"}, {"extensions", {"log"}}}}}}}}),
      (Answer{true, "\"/logs/SCUM.log\""}));
  EXPECT_EQ(remote("plugin:dialog|open"), (Answer{true, "null"}));  // cancelled
  auto requests = app->dialog_facility().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].options.title, "Pick");
  ASSERT_EQ(requests[0].options.filters.size(), 1u);
  EXPECT_EQ(requests[0].options.filters[0].extensions, std::vector<std::string>{"log"});

  EXPECT_EQ(remote("plugin:updater|check"), (Answer{true, "null"}));
  EXPECT_EQ(remote("plugin:updater|download_and_install"), (Answer{false, "no update available"}));
  app->script_updates([](HeadlessUpdateScript& s) {
    s.check = std::optional<UpdateInfo>(UpdateInfo{"0.6.0", std::nullopt, "", ""});
  });
  EXPECT_EQ(json::parse(remote("plugin:updater|check").payload),
            json::parse(R"({"current_version":"0.5.17","version":"0.6.0","notes":null})"));
  EXPECT_EQ(remote("plugin:updater|download_and_install"), (Answer{true, "null"}));
  ASSERT_EQ(app->installed_updates().size(), 1u);
  app->script_updates([](HeadlessUpdateScript& s) { s.unavailable = "no endpoint"; });
  EXPECT_EQ(remote("plugin:updater|check"), (Answer{false, "no endpoint"}));
}

// ---------------------------------------------------------------- the bridge

TEST_F(CallPath, BridgeMessagesAreAnsweredInTheCallingPage) {
  auto main = app->window("main");
  main->navigate(std::string(kBase) + "/");
  app->post_message("main", R"({"id":7,"cmd":"plugin:app|version"})");
  app->post_message("main", R"({"id":8,"cmd":"plugin:app|identifier","args":null})");
  app->post_message("main", R"({"id":9,"cmd":"nope","args":{}})");
  app->post_message("main", R"({"id":10,"cmd":"echo_args","bytes":[1,2,255]})");
  app->post_message("main", R"({"id":11,"cmd":"echo_args","bytes":[256]})");
  app->post_message("main", R"({"id":12})");
  app->post_message("main", R"({"cmd":"plugin:app|version"})");  // no id: cannot be answered
  app->post_message("main", "not json");
  app->run_until_idle();
  EXPECT_EQ(
      main->scripts(),
      (std::vector<std::string>{
          R"(window.__varnek_reply(7, true, "0.5.17"))",
          R"(window.__varnek_reply(8, true, "com.varnek.overlay"))",
          R"(window.__varnek_reply(9, false, "Command nope not found"))",
          R"(window.__varnek_reply(10, false, "bytes"))",
          R"(window.__varnek_reply(11, false, "malformed call: bytes must be a list of byte values"))",
          R"(window.__varnek_reply(12, false, "malformed call: no command"))",
      }));

  // The same call from a page of another origin is refused.
  main->clear_log();
  main->navigate("https://web.test.evil.example/");
  app->post_message("main", R"({"id":1,"cmd":"plugin:app|version"})");
  app->run_until_idle();
  EXPECT_EQ(
      main->scripts(),
      std::vector<std::string>{
          R"(window.__varnek_reply(1, false, "Command plugin:app|version not allowed by ACL"))"});
}

// JSON.stringify writes a surrogate without its partner as an escape ("a\ud800b"): it reads as
// U+FFFD, and the call is answered like any other. Pairs and an escaped backslash before "u"
// stay as they are.
TEST_F(CallPath, AnUnpairedSurrogateEscapeReadsAsAReplacementCharacter) {
  auto main = app->window("main");
  main->navigate(std::string(kBase) + "/");
  app->post_message("main", R"({"id":1,"cmd":"plugin:app|version","args":{"k":"a\ud800b"}})");
  app->post_message(
      "main",
      R"({"id":2,"cmd":"echo_args","args":{"a":"a\ud800b","b":"\udc00\ud800","c":"\ud83d\ude00",)"
      R"("d":"\\ud800","e":"\ud800\u0041","f":"\uDBFF\uDFFF\uD800"}})");
  app->run_until_idle();
  const std::string r = "\xEF\xBF\xBD";
  const std::string echoed = R"({"a":"a)" + r + R"(b","b":")" + r + r + R"(","c":")" +
                             "\xF0\x9F\x98\x80" + R"(","d":"\\ud800","e":")" + r + R"(A","f":")" +
                             "\xF4\x8F\xBF\xBF" + r + R"("})";
  EXPECT_EQ(main->scripts(), (std::vector<std::string>{
                                 R"(window.__varnek_reply(1, true, "0.5.17"))",
                                 "window.__varnek_reply(2, true, " + echoed + ")",
                             }));
}

TEST_F(CallPath, AnAnswerReachesOnlyTheDocumentThatAsked) {
  auto main = app->window("main");
  // Answers still on their way when the page goes to another origin, or to another page of
  // its own: a task's answer and rejection that come later, and answers already queued for
  // the main loop.
  for (const char* next : {"https://web.test.evil.example/", "https://web.test/other"}) {
    SCOPED_TRACE(next);
    later_calls().clear();
    main->navigate(std::string(kBase) + "/");
    app->post_message("main", R"({"id":1,"cmd":"later"})");
    app->post_message("main", R"({"id":2,"cmd":"later"})");
    app->post_message("main", R"({"id":3,"cmd":"plugin:app|version"})");
    app->post_message("main", R"({"id":4,"cmd":"nope"})");
    ASSERT_EQ(later_calls().size(), 2u);
    main->clear_log();
    main->navigate(next);
    later_calls()[0].resolve(R"("/home/player/SCUM.log")");
    later_calls()[1].reject("cancelled");
    app->run_until_idle();
    EXPECT_TRUE(main->scripts().empty());
  }

  // The page that is there now gets its own answers.
  later_calls().clear();
  app->post_message("main", R"({"id":1,"cmd":"later"})");
  later_calls()[0].resolve("7");
  app->run_until_idle();
  EXPECT_EQ(main->scripts(), std::vector<std::string>{"window.__varnek_reply(1, true, 7)"});

  // A window closed and built again under its label holds a new document too.
  ASSERT_TRUE(app->build_window(window_named("settings")));
  app->post_message("settings", R"({"id":5,"cmd":"later"})");
  ASSERT_TRUE(app->window("settings")->close());
  ASSERT_TRUE(app->build_window(window_named("settings")));
  later_calls()[1].resolve("true");
  app->run_until_idle();
  EXPECT_TRUE(app->window("settings")->scripts().empty());
}

TEST_F(CallPath, ANewDocumentHearsNoEventsItDidNotListenFor) {
  auto main = app->window("main");
  main->navigate(std::string(kBase) + "/");
  ASSERT_TRUE(remote("plugin:event|listen", {{"event", "auto-pin-position"}}).ok);
  main->navigate(std::string(kBase) + "/other");
  ASSERT_TRUE(app->emit("auto-pin-position", "null"));
  app->run_until_idle();
  EXPECT_TRUE(main->scripts().empty());
}

// The page half, run by node against a stand-in window: invoke resolves and rejects once,
// listen subscribes and delivers, and the globals cannot be replaced by the page.
TEST(BridgeScript, PageSideKeepsItsPromisesUnderNode) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const testing_support::ScratchDir scratch("varnek-bridge");
  const std::filesystem::path& dir = scratch.path();
  {
    std::ofstream(dir / "bridge.js") << bridge_script();
    std::ofstream(dir / "harness.js") << R"JS(
const fs = require('fs');
const posted = [];
global.window = { __varnek_post: (text) => posted.push(JSON.parse(text)) };
eval(fs.readFileSync(__dirname + '/bridge.js', 'utf8'));
const bridge = window.__VARNEK__;
const results = [];
(async () => {
  const a = bridge.invoke('get_settings');
  const b = bridge.invoke('nope', { k: 1 });
  const c = bridge.invoke('bytes', new Uint8Array([1, 2]));
  window.__varnek_reply(posted[0].id, true, { opacity: 0.5 });
  window.__varnek_reply(posted[0].id, false, 'second answer ignored');
  window.__varnek_reply(posted[1].id, false, 'Command nope not found');
  window.__varnek_reply(posted[2].id, true, null);
  results.push(await a);
  results.push(await b.catch((e) => 'rejected: ' + e));
  results.push(await c);
  const seen = [];
  const pending = bridge.listen('auto-pin-position', (e) => seen.push(e.payload.x));
  window.__varnek_reply(posted[3].id, true, 17);
  const unlisten = await pending;
  window.__varnek_event('auto-pin-position', { x: 4 });
  window.__varnek_event('other', { x: 5 });
  unlisten();
  window.__varnek_event('auto-pin-position', { x: 6 });
  window.alert('hello');
  const confirmed = window.confirm('sure?');
  window.__varnek_reply(posted[5].id, true, null);
  window.__varnek_reply(posted[6].id, false, 'Command plugin:dialog|confirm not allowed by ACL');
  results.push(await confirmed.catch((e) => 'rejected: ' + e));
  window.__VARNEK__ = null;
  window.__varnek_reply = null;
  console.log(JSON.stringify({ results, seen, posted, kept: window.__VARNEK__ === bridge }));
})();
)JS";
  }
  const std::string out_file = (dir / "out.json").string();
  ASSERT_EQ(std::system(("node " + (dir / "harness.js").string() + " > " + out_file).c_str()), 0);
  std::ifstream in(out_file);
  json out = json::parse(in);
  EXPECT_EQ(out["results"], json::parse(R"([{"opacity":0.5},"rejected: Command nope not found",null,
                            "rejected: Command plugin:dialog|confirm not allowed by ACL"])"));
  EXPECT_EQ(out["seen"], json::parse("[4]"));
  EXPECT_TRUE(out["kept"].get<bool>());
  ASSERT_EQ(out["posted"].size(), 7u);
  EXPECT_EQ(out["posted"][0], json::parse(R"({"id":1,"cmd":"get_settings","args":{}})"));
  EXPECT_EQ(out["posted"][2], json::parse(R"({"id":3,"cmd":"bytes","bytes":[1,2]})"));
  EXPECT_EQ(
      out["posted"][3],
      json::parse(R"({"id":4,"cmd":"plugin:event|listen","args":{"event":"auto-pin-position"}})"));
  EXPECT_EQ(
      out["posted"][4],
      json::parse(
          R"({"id":5,"cmd":"plugin:event|unlisten","args":{"event":"auto-pin-position","eventId":17}})"));
  EXPECT_EQ(out["posted"][5],
            json::parse(R"({"id":6,"cmd":"plugin:dialog|message","args":{"message":"hello"}})"));
}

// ---------------------------------------------------------------- start-up

TEST(BuildHeadless, CreatesMainHiddenThenRunsTheSetupHookOnce) {
  int setups = 0;
  AppBuilder builder;
  builder.setup = [&](const AppHandle& app) -> Status {
    ++setups;
    EXPECT_TRUE(app->get_window("main"));
    return {};
  };
  auto app = build_headless(std::move(builder), test_config());
  EXPECT_EQ(setups, 1);
  ASSERT_TRUE(app->window("main"));
  EXPECT_FALSE(app->window("main")->visible());
  EXPECT_EQ(app->window("main")->url(), "varnek://localhost/index.html");
  EXPECT_FALSE(app->fatal_report());
}

TEST(BuildHeadless, ReportsTheSetupErrorOrAMissingMainWindow) {
  AppBuilder failing;
  failing.setup = [](const AppHandle&) -> Status { return make_error("tray menu failed"); };
  auto app = build_headless(std::move(failing), test_config());
  EXPECT_EQ(app->fatal_report(),
            "Failed to setup app: error encountered during setup hook: tray menu failed");

  bool ran = false;
  AppBuilder builder;
  builder.setup = [&](const AppHandle&) -> Status {
    ran = true;
    return {};
  };
  auto broken = build_headless(std::move(builder), test_config(),
                               [](HeadlessApp& a) { a.fail_next_build("no display"); });
  EXPECT_EQ(broken->fatal_report(), "Failed to setup app: no display");
  EXPECT_FALSE(ran);
}

TEST(BuildHeadless, ShortcutPressesAndMenuClicksRunOnTheLoop) {
  std::vector<std::string> seen;
  AppBuilder builder;
  builder.on_shortcut = [&](const AppHandle&, const Shortcut& s, ShortcutState state) {
    seen.push_back(shortcut_to_string(s) + (state == ShortcutState::Pressed ? " down" : " up"));
  };
  auto app = build_headless(std::move(builder), test_config());
  const Shortcut ctrl_m = *parse_shortcut("Ctrl+M");
  EXPECT_FALSE(app->press(ctrl_m));  // not registered
  app->shortcuts().fail_registration(*parse_shortcut("F8"), "BadAccess: F8 is grabbed");
  EXPECT_EQ(app->global_shortcut().register_shortcut(*parse_shortcut("F8")).error(),
            "BadAccess: F8 is grabbed");
  ASSERT_TRUE(app->global_shortcut().register_shortcut(ctrl_m));
  EXPECT_TRUE(app->press(ctrl_m));
  EXPECT_TRUE(app->press(ctrl_m, ShortcutState::Released));
  EXPECT_TRUE(seen.empty());  // queued until the loop runs
  app->run_until_idle();
  EXPECT_EQ(seen, (std::vector<std::string>{"Ctrl+M down", "Ctrl+M up"}));

  std::vector<std::string> clicks;
  app->fail_menu_item("quit", "menu broken");
  EXPECT_EQ(app->new_menu_item("quit", "Quit").error(), "menu broken");
  TrayIcon tray{Icon{1, 1, {1, 2, 3, 4}}, {}, "tip", [&](const AppHandle&, const std::string& id) {
                  clicks.push_back(id);
                }};
  ASSERT_TRUE(app->create_tray(std::move(tray)));
  EXPECT_TRUE(app->click_menu("toggle"));
  app->run_until_idle();
  EXPECT_EQ(clicks, std::vector<std::string>{"toggle"});
}

}  // namespace
}  // namespace varnek::shell
