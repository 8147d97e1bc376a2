// The long-lived RCON session against the test server, on a clock the test moves forward so
// that polls, keep-alives and back-offs need not be waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "rcon/location.h"
#include "rcon/session.h"
#include "rcon_server.h"
#include "shell/headless/headless_app.h"
#include "test_support.h"

namespace varnek::rcon {
namespace {

using namespace std::chrono_literals;
using rcon_test::ClientPacket;
using rcon_test::command_part;
using rcon_test::command_response;
using rcon_test::RconServer;
using rcon_test::server_message;

// Real time plus an offset that sleeps and the test move forward.
class TestClock {
 public:
  SessionClock::time_point now() const {
    return SessionClock::now() + std::chrono::milliseconds(offset_ms_.load());
  }
  void advance(std::chrono::milliseconds by) { offset_ms_ += by.count(); }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
};

// Runs the session loop on its own thread; records its lines, sleeps and positions in order.
class Harness {
 public:
  explicit Harness(std::optional<RconConfig> config) : Harness(config, config.has_value()) {}
  // active may disagree with config, as a slot written by hand could.
  Harness(std::optional<RconConfig> config, bool active) {
    slot_.config = std::move(config);
    slot_.active = active;
    thread_ = std::jthread([this](std::stop_token stop) {
      SessionEnvironment environment;
      environment.slot = &slot_;
      environment.now = [this] { return clock_.now(); };
      environment.sleep = [this](std::chrono::milliseconds duration) {
        record("sleep " + std::to_string(duration.count()));
        clock_.advance(duration);
        std::this_thread::sleep_for(10ms);  // keeps an idle loop from spinning
      };
      environment.wait_for_change = [this, stop](std::uint64_t seen) {
        ++rests_;
        wait_for_rcon_config_change(slot_, seen, stop);
      };
      environment.log = [this](const std::string& line) { record(line); };
      environment.report_position = [this](const RconPosition& position) {
        std::lock_guard lock(mutex_);
        positions_.push_back(position);
        changed_.notify_all();
      };
      environment.stop = stop;
      run_rcon_sessions(environment);
    });
  }

  RconConfigSlot& slot() { return slot_; }
  TestClock& clock() { return clock_; }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<RconPosition> positions() {
    std::lock_guard lock(mutex_);
    return positions_;
  }
  // Waits until some recorded event satisfies the predicate; its index, or nothing.
  std::optional<std::size_t> wait_event(const std::function<bool(const std::string&)>& matches,
                                        std::size_t from = 0,
                                        std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < events_.size(); ++i) {
        if (matches(events_[i])) {
          found = i;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Waits until the session has come to rest on the slot, waiting for its next replacement.
  bool wait_at_rest() {
    return testing_support::eventually([this] { return rests_ > 0; });
  }
  bool wait_positions(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return positions_.size() >= count; });
  }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  RconConfigSlot slot_;
  std::atomic<int> rests_{0};
  TestClock clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<RconPosition> positions_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

RconConfig target(const RconServer& server, std::string player_name = "") {
  return RconConfig{"127.0.0.1", "secret", std::move(player_name), server.port()};
}

std::function<bool(const std::string&)> is(std::string expected) {
  return [expected](const std::string& event) { return event == expected; };
}
std::function<bool(const std::string&)> starts_with(std::string prefix) {
  return [prefix](const std::string& event) { return event.rfind(prefix, 0) == 0; };
}

std::vector<ClientPacket> commands(const RconServer& server) {
  return server.packets_of_type(0x01);
}

// Waits until the server has had count well-framed packets of the type.
bool has_packets(const RconServer& server, std::uint8_t type, std::size_t count) {
  return server.wait_for([type, count](const std::vector<ClientPacket>& packets) {
    std::size_t n = 0;
    for (const ClientPacket& p : packets) n += (p.frame_ok && p.type == type) ? 1 : 0;
    return n >= count;
  });
}

bool has_commands(const RconServer& server, std::size_t count) {
  return has_packets(server, 0x01, count);
}

// What a session reports, once count positions have come or the wait gave up, from a server that
// answers the first command with the datagrams that answer makes for its sequence number, and
// every later one with nothing.
std::vector<RconPosition> positions_from_one_answer(
    const std::function<std::vector<std::string>(std::uint8_t sequence)>& answer,
    std::size_t count) {
  std::atomic<bool> answered{false};
  RconServer server;
  server.on_command([&](std::uint8_t sequence, const std::string&) {
    if (answered.exchange(true)) return std::vector<std::string>{};
    return answer(sequence);
  });
  Harness harness(target(server));
  EXPECT_TRUE(harness.wait_positions(count));
  return harness.positions();
}

// In a part that more parts follow (continued), a match that runs into the end of the part may go
// on in the next one (more digits, a fraction, the optional Z): it is no coordinate, and that
// part gives no position.
TEST(RconLocation, PatternTable) {
  auto pattern = Regex::compile(kLocationPattern);
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  struct Case {
    const char* text;
    std::optional<RconPosition> expected;
    bool continued = false;
  };
  const std::vector<Case> cases = {
      {"X=1 Y=2 Z=3", RconPosition{1, 2, 3}},
      {"Location of Bob: X = -1.5   Y= 2.25 (grid B2)", RconPosition{-1.5, 2.25, 0}},
      {"X=100.5\tY=-200 Z = -3.25", RconPosition{100.5, -200, -3.25}},
      {"X=1 Y=2 Z=high", RconPosition{1, 2, 0}},
      {"first X=1 Y=2 then X=3 Y=4", RconPosition{1, 2, 0}},
      {"x=1 y=2 z=3", std::nullopt},
      {"X=1 y=2", std::nullopt},
      {"X=1Y=2", std::nullopt},
      {"X=1. Y=2", std::nullopt},
      {"X=\xD9\xA1 Y=2", std::nullopt},  // an Arabic-Indic digit is no number here
      {"Player not found", std::nullopt},
      {"", std::nullopt},
      {"X=111 Y=2", std::nullopt, true},
      {"X=1 Y=2 Z=3", std::nullopt, true},
      {"X=1 Y=2 Z=3 ", RconPosition{1, 2, 3}, true},
      {"X=1 Y=2 Z=3\n", RconPosition{1, 2, 3}, true},
      {"X=1 Y=2 (grid B2), more follows", RconPosition{1, 2, 0}, true},
      // Cut where the next part may go on with the number or bring the optional Z.
      {"X=111 Y=222.", std::nullopt, true},
      {"X=111 Y=222 Z=", std::nullopt, true},
      {"X=111 Y=222 Z=-", std::nullopt, true},
      {"X=111 Y=222 Z", std::nullopt, true},
      {"X=111 Y=222 ", std::nullopt, true},
      {"X=111 Y=222 Z=3.", std::nullopt, true},
      // The same as the last part of an answer: nothing follows, the match stands.
      {"X=111 Y=222.", RconPosition{111, 222, 0}},
      {"X=111 Y=222 Z=-", RconPosition{111, 222, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<RconPosition> found = find_location(*pattern, c.text, c.continued);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.text;
    if (!found) continue;
    EXPECT_EQ(found->x, c.expected->x) << c.text;
    EXPECT_EQ(found->y, c.expected->y) << c.text;
    EXPECT_EQ(found->z, c.expected->z) << c.text;
  }
  // Beyond the range of a double: an infinity, as a correctly rounding parser gives.
  const auto huge = find_location(
      *pattern, "X=" + std::string(400, '9') + " Y=-0." + std::string(400, '0') + "1");
  ASSERT_TRUE(huge.has_value());
  EXPECT_TRUE(std::isinf(huge->x));
  EXPECT_EQ(huge->y, 0.0);
}

TEST(RconSession, PollsWithTheTrimmedNameAndKeepsAlive) {
  RconServer server;
  Harness harness(target(server, "  Bob "));
  const auto started = SessionClock::now();
  ASSERT_TRUE(has_commands(server, 1));  // the first poll goes out at once
  ASSERT_EQ(server.packets_of_type(0x00).size(), 1u);
  EXPECT_EQ(server.packets_of_type(0x00)[0].body, "secret");
  EXPECT_EQ(commands(server)[0].body, "#Location Bob");
  EXPECT_EQ(commands(server)[0].sequence, 0);

  harness.clock().advance(2s);
  ASSERT_TRUE(has_commands(server, 2));
  for (const ClientPacket& c : commands(server)) EXPECT_EQ(c.body, "#Location Bob");

  harness.clock().advance(30s);
  ASSERT_TRUE(server.wait_for([](const std::vector<ClientPacket>& packets) {
    for (const ClientPacket& p : packets) {
      if (p.type == 0x01 && p.body.empty()) return true;
    }
    return false;
  }));
  std::size_t keep_alives = 0;
  std::size_t polls = 0;
  for (const ClientPacket& c : commands(server)) {
    if (c.body.empty()) {
      ++keep_alives;
      EXPECT_EQ(c.raw.size(), 9u);  // header and two payload bytes
    } else {
      ++polls;
    }
  }
  EXPECT_EQ(keep_alives, 1u);
  // At most one poll per 2 s of the session's clock, however fast the loop turns.
  const auto elapsed = SessionClock::now() - started + 32s;
  EXPECT_LE(polls, 1 + static_cast<std::size_t>(elapsed / 2s));
  for (const ClientPacket& c : server.packets()) EXPECT_TRUE(c.frame_ok);
}

TEST(RconSession, ServerMessageIsAcknowledgedWithItsOwnSequenceNumber) {
  RconServer server;
  Harness harness(target(server));
  ASSERT_TRUE(has_commands(server, 1));
  server.send(server_message(77, "Player Bob connected"));
  ASSERT_TRUE(server.wait_for([](const std::vector<ClientPacket>& packets) {
    for (const ClientPacket& p : packets) {
      if (p.type == 0x02) return true;
    }
    return false;
  }));
  const auto acks = server.packets_of_type(0x02);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].sequence, 77);
  EXPECT_EQ(acks[0].raw.size(), 9u);
  EXPECT_TRUE(harness.positions().empty());
}

TEST(RconSession, EachAnswerAndEachPartIsMatchedOnItsOwn) {
  const auto positions = positions_from_one_answer(
      [](std::uint8_t sequence) {
        return std::vector<std::string>{
            command_response(sequence, "x=9 y=9"),  // lower case: no position
            command_response(sequence, "Bob: X=1.5 Y=-2 Z=3"),
            command_part(sequence, 2, 0, "X=10"),  // split across parts: none
            command_part(sequence, 2, 1, " Y=20"),
            command_part(sequence, 2, 1, "Pos X = 4 Y=5"),
            command_response(200, "X=6 Y=7"),  // any sequence number counts
        };
      },
      3);
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(positions[0].x, 1.5);
  EXPECT_EQ(positions[0].y, -2);
  EXPECT_EQ(positions[0].z, 3);
  EXPECT_EQ(positions[1].x, 4);
  EXPECT_EQ(positions[1].y, 5);
  EXPECT_EQ(positions[1].z, 0);
  EXPECT_EQ(positions[2].x, 6);
  EXPECT_EQ(positions[2].y, 7);
}

// A number split between two parts is read in neither: only the last part of an answer may end
// in a coordinate.
TEST(RconSession, ANumberSplitBetweenPartsIsNoCoordinate) {
  const auto positions = positions_from_one_answer(
      [](std::uint8_t sequence) {
        return std::vector<std::string>{
            command_part(sequence, 2, 0, "X=111 Y=2"),
            command_part(sequence, 2, 1, "22 Z=333"),
            command_part(sequence, 3, 0, "X=4 Y=5 Z=6 "),
            command_part(sequence, 3, 2, "X=7 Y=8"),
        };
      },
      2);
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0].x, 4);
  EXPECT_EQ(positions[0].y, 5);
  EXPECT_EQ(positions[0].z, 6);
  EXPECT_EQ(positions[1].x, 7);
  EXPECT_EQ(positions[1].y, 8);
}

// Parts cut where the next one goes on with the number ("Y=222." then "5") or brings the
// optional Z ("Z=" then "150"): the session reports only the whole answer after them.
TEST(RconSession, AnAnswerCutInsideACoordinateGivesNoPosition) {
  const auto positions = positions_from_one_answer(
      [](std::uint8_t sequence) {
        return std::vector<std::string>{
            command_part(sequence, 2, 0, "X=111 Y=222."),    command_part(sequence, 2, 1, "5 Z=3"),
            command_part(sequence, 2, 0, "X=111 Y=222 Z="),  command_part(sequence, 2, 1, "150"),
            command_part(sequence, 2, 0, "X=111 Y=222 Z=-"), command_part(sequence, 2, 1, "7"),
            command_response(sequence, "X=111 Y=222.5 Z=3"),
        };
      },
      1);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].x, 111);
  EXPECT_EQ(positions[0].y, 222.5);
  EXPECT_EQ(positions[0].z, 3);
}

// A coordinate beyond the range of a double reads as an infinity, which is no place: the answer
// that holds one gives no position, the next whole one does.
TEST(RconSession, AnAnswerWithANumberBeyondTheDoubleRangeGivesNoPosition) {
  const std::string huge(400, '9');
  const auto positions = positions_from_one_answer(
      [&](std::uint8_t sequence) {
        return std::vector<std::string>{
            command_response(sequence, "X=" + huge + " Y=2 Z=3"),
            command_response(sequence, "X=1 Y=-" + huge),
            command_response(sequence, "X=1 Y=2 Z=" + huge),
            command_response(sequence, "X=4 Y=5 Z=6"),
        };
      },
      1);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(std::tie(positions[0].x, positions[0].y, positions[0].z), std::tuple(4.0, 5.0, 6.0));
}

// A server that answers the login and then nothing, as a restarted one does to the commands of a
// session it does not know, while its host drops datagrams without refusing them: the session
// ends after 45 s without a datagram and logs in again after the back-off.
TEST(RconSession, FortyFiveSecondsWithoutADatagramEndTheSession) {
  RconServer server;
  server.on_command([](std::uint8_t, const std::string&) { return std::vector<std::string>{}; });
  Harness harness(target(server));
  ASSERT_TRUE(has_commands(server, 1));
  harness.clock().advance(44s);
  ASSERT_TRUE(has_commands(server, 2));  // a poll after 44 s: the session still runs
  const std::string line = "[rcon] session ended: no answer from the server for 45 s";
  EXPECT_TRUE(harness.events().empty());
  harness.clock().advance(1s);
  const auto ended = harness.wait_event(is(line));
  ASSERT_TRUE(ended.has_value());
  ASSERT_TRUE(harness.wait_event(is("sleep 5000"), *ended).has_value());
  EXPECT_EQ(harness.events()[*ended + 1], "sleep 5000");
  EXPECT_TRUE(has_packets(server, 0x00, 2));  // logged in again
}

// Any datagram counts, a server message or an answer without coordinates: a server that keeps
// sending keeps its session however long it runs.
TEST(RconSession, AServerThatAnswersKeepsItsSessionPastFortyFiveSeconds) {
  RconServer server;
  Harness harness(target(server));
  ASSERT_TRUE(has_commands(server, 1));
  for (int step = 0; step < 4; ++step) {
    harness.clock().advance(30s);
    server.send(server_message(static_cast<std::uint8_t>(step), "still here"));
    ASSERT_TRUE(server.wait_for([step](const std::vector<ClientPacket>& packets) {
      int acks = 0;
      for (const ClientPacket& p : packets) acks += p.type == 0x02 ? 1 : 0;
      return acks > step;
    }));
  }
  EXPECT_TRUE(harness.events().empty());
  EXPECT_EQ(server.packets_of_type(0x00).size(), 1u);
}

TEST(RconSession, SequenceNumberWrapsAfter256Commands) {
  std::atomic<Harness*> running{nullptr};
  std::atomic<int> seen{0};
  RconServer server;
  // Each command moves the clock on by one poll interval and is answered at once, so the
  // next poll leaves without waiting.
  server.on_command([&](std::uint8_t sequence, const std::string&) {
    Harness* harness = running.load();
    if (seen.fetch_add(1) < 300 && harness) harness->clock().advance(2s);
    return std::vector<std::string>{command_response(sequence, "")};
  });
  Harness harness(target(server));
  running = &harness;
  harness.clock().advance(2s);  // in case the first answer came before running was set
  server.send(server_message(1, "wake up"));
  ASSERT_TRUE(has_commands(server, 260));
  const auto sent = commands(server);
  for (std::size_t i = 0; i < 260; ++i) {
    ASSERT_EQ(sent[i].sequence, static_cast<std::uint8_t>(i)) << i;
  }
  EXPECT_EQ(sent[256].sequence, 0);
  server.close();  // no script runs once the harness is gone
}

TEST(RconSession, ChangedTargetLeavesTheSessionSilently) {
  struct Case {
    const char* name;
    std::function<void(RconConfig&, const RconServer& other)> change;
  };
  const std::vector<Case> cases = {
      {"password", [](RconConfig& c, const RconServer&) { c.password = "other"; }},
      {"port", [](RconConfig& c, const RconServer& other) { c.port = other.port(); }},
      {"host", [](RconConfig& c, const RconServer&) { c.host = "localhost"; }},
  };
  for (const Case& c : cases) {
    RconServer server;
    RconServer other;
    Harness harness(target(server));
    ASSERT_TRUE(has_commands(server, 1)) << c.name;
    RconConfig changed = target(server);
    c.change(changed, other);
    replace_rcon_config(harness.slot(), changed);
    const auto left = harness.wait_event(is("sleep 5000"), 0, 3s);
    ASSERT_TRUE(left.has_value()) << c.name;
    const RconServer& used = changed.port == server.port() ? server : other;
    const std::size_t logins = &used == &server ? 2 : 1;
    ASSERT_TRUE(used.wait_for([&](const std::vector<ClientPacket>& packets) {
      std::size_t n = 0;
      for (const ClientPacket& p : packets) n += p.type == 0x00 ? 1 : 0;
      return n >= logins;
    })) << c.name;
    EXPECT_EQ(used.packets_of_type(0x00).back().body, changed.password) << c.name;
    for (const std::string& event : harness.events()) {
      EXPECT_EQ(event.find("[rcon]"), std::string::npos) << c.name << ": " << event;
    }
  }
}

TEST(RconSession, ChangedNameAloneKeepsTheSession) {
  RconServer server;
  Harness harness(target(server, "Bob"));
  ASSERT_TRUE(has_commands(server, 1));
  replace_rcon_config(harness.slot(), target(server, "Alice"));
  harness.clock().advance(2s);
  ASSERT_TRUE(has_commands(server, 2));
  for (const ClientPacket& c : commands(server)) EXPECT_EQ(c.body, "#Location Bob");
  EXPECT_EQ(server.packets_of_type(0x00).size(), 1u);
  EXPECT_TRUE(harness.events().empty());
}

TEST(RconSession, SessionEndsAreReportedAndBackedOff) {
  {
    RconServer server;
    server.set_login(RconServer::Login::Reject);
    Harness harness(target(server));
    const std::string line = "[rcon] session ended: login: auth rejected (bad password)";
    const auto first = harness.wait_event(is(line));
    ASSERT_TRUE(first.has_value());
    const auto second = harness.wait_event(is(line), *first + 1);
    ASSERT_TRUE(second.has_value());  // it tries again after the back-off
    EXPECT_EQ(harness.events()[*first + 1], "sleep 5000");
    EXPECT_GE(server.packets_of_type(0x00).size(), 2u);
  }
  {
    Harness harness(RconConfig{"::1", "secret", "", 2302});
    const auto ended = harness.wait_event(starts_with("[rcon] session ended: connect: "));
    ASSERT_TRUE(ended.has_value());
    ASSERT_TRUE(harness.wait_event(is("sleep 5000"), *ended).has_value());
    EXPECT_EQ(harness.events()[*ended + 1], "sleep 5000");
  }
  {
    RconServer server;
    Harness harness(target(server));
    ASSERT_TRUE(has_commands(server, 1));
    server.close();
    harness.clock().advance(2s);  // the next poll meets the closed port
    const auto ended = harness.wait_event(starts_with("[rcon] session ended: recv: "));
    ASSERT_TRUE(ended.has_value());
    EXPECT_NE(harness.events()[*ended].find(" (os error "), std::string::npos);
  }
}

TEST(RconSession, SilentServerEndsTheLogin) {
  RconServer server;
  server.set_login(RconServer::Login::Silent);
  Harness harness(target(server));
  EXPECT_TRUE(
      harness.wait_event(is("[rcon] session ended: login: no login response within 3s"), 0, 15s)
          .has_value());
}

// Idle means waiting for the slot to be written again, not looking at it on a timer: nothing
// happens until then, and a usable target written later is connected to at once.
TEST(RconSession, UnusableOrInactiveTargetStaysIdleUntilTheSlotChanges) {
  struct Case {
    const char* name;
    std::function<void(RconConfig&)> spoil;  // none: no configuration at all
    bool active;
  };
  const std::vector<Case> cases = {
      {"absent", nullptr, false},
      {"port 0", [](RconConfig& c) { c.port = 0; }, true},
      {"blank host", [](RconConfig& c) { c.host = ""; }, true},
      {"switched off", [](RconConfig&) {}, false},
  };
  for (const Case& c : cases) {
    RconServer server;
    std::optional<RconConfig> config;
    if (c.spoil) {
      config = target(server);
      c.spoil(*config);
    }
    Harness harness(config, c.active);
    ASSERT_TRUE(harness.wait_at_rest()) << c.name;
    EXPECT_TRUE(harness.events().empty()) << c.name;
    EXPECT_TRUE(server.packets().empty()) << c.name;
    replace_rcon_config(harness.slot(), target(server));
    EXPECT_TRUE(has_commands(server, 1)) << c.name;
  }
}

TEST(RconSession, SwitchedOffEndsSilentlyThenIdles) {
  RconServer server;
  Harness harness(target(server));
  ASSERT_TRUE(has_commands(server, 1));
  replace_rcon_config(harness.slot(), std::nullopt);
  const auto left = harness.wait_event(is("sleep 5000"), 0, 3s);
  ASSERT_TRUE(left.has_value());
  ASSERT_TRUE(harness.wait_at_rest());
  EXPECT_EQ(harness.events(), std::vector<std::string>{"sleep 5000"});
}

// The product's wiring: positions become "auto-pin-position" with the source "rcon", and the
// session reads the process-wide slot.
TEST(RconThread, ReportsPositionsAsEvents) {
  auto app = std::make_shared<shell::HeadlessApp>(shell::AppConfig{}, shell::InvokeHandler{},
                                                  shell::ShortcutHandler{});
  const SessionEnvironment environment = rcon_thread_environment(app);
  EXPECT_EQ(environment.slot, &rcon_config_slot());
  environment.report_position(RconPosition{1.5, -2, 0});
  const auto emitted = app->emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_FALSE(emitted[0].target.has_value());
  EXPECT_EQ(emitted[0].event, "auto-pin-position");
  EXPECT_EQ(emitted[0].payload, R"({"x":1.5,"y":-2.0,"z":0.0,"source":"rcon"})");
}

}  // namespace
}  // namespace varnek::rcon
