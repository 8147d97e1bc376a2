// The packet layer, the login and the one-shot exchange, against the test server on loopback.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8.h"
#include "platform/os_error.h"
#include "rcon/exchange.h"
#include "rcon/login.h"
#include "rcon/packet.h"
#include "rcon_server.h"

namespace varnek::rcon {
namespace {

using rcon_test::command_part;
using rcon_test::command_response;
using rcon_test::RconServer;
using rcon_test::server_message;
using Clock = std::chrono::steady_clock;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

RconConfig local(const RconServer& server, std::string password = "secret",
                 std::string player_name = "") {
  return RconConfig{"127.0.0.1", std::move(password), std::move(player_name), server.port()};
}

// The protocol's published example: the login packet for the password "password".
TEST(RconPacket, LoginFrameMatchesThePublishedExample) {
  EXPECT_EQ(be_crc32(bytes({0xFF}) + login_payload("password").substr(0)), 0x522D26DEu);
  EXPECT_EQ(frame_be_packet(login_payload("password")),
            bytes({0x42, 0x45, 0xDE, 0x26, 0x2D, 0x52, 0xFF, 0x00, 0x70, 0x61, 0x73, 0x73, 0x77,
                   0x6F, 0x72, 0x64}));
}

TEST(RconPacket, CommandAndKeepAliveFraming) {
  EXPECT_EQ(frame_be_packet(command_payload(5, location_command("name"))),
            bytes({0x42, 0x45, 0xC5, 0x04, 0x10, 0xE4, 0xFF, 0x01, 0x05}) + "#Location name");
  EXPECT_EQ(command_payload(7, ""), bytes({0x01, 0x07}));
  EXPECT_EQ(acknowledge_payload(200), bytes({0x02, 200}));
}

TEST(RconPacket, LocationCommandTrimsTheName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"name", "#Location name"},
      {"  Some Player \t", "#Location Some Player"},
      {"\xC2\xA0Player\xE3\x80\x80", "#Location Player"},  // no-break and ideographic spaces
      {"", "#Location"},
      {" \n ", "#Location"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(location_command(name), expected) << name;
}

TEST(RconPacket, FrameCheckIgnoresTheChecksum) {
  EXPECT_TRUE(is_be_frame(bytes({'B', 'E', 0, 0, 0, 0, 0xFF})));
  EXPECT_FALSE(is_be_frame(bytes({'B', 'E', 0, 0, 0, 0})));
  EXPECT_FALSE(is_be_frame(bytes({'B', 'F', 0, 0, 0, 0, 0xFF, 0x00})));
  EXPECT_FALSE(is_be_frame(bytes({'B', 'E', 0, 0, 0, 0, 0xFE, 0x00})));
}

TEST(RconText, LossyDecodingReplacesEachInvalidSequence) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // a truncated sequence is one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are invalid
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(utf8_lossy(in), expected);
}

TEST(RconSocket, HostWithoutIpv4AddressCannotBeConnected) {
  RconServer server;
  // The name resolved, so the answer is why the connect failed: the socket is IPv4.
  auto v6 = rcon_open_socket(RconConfig{"::1", "secret", "", server.port()});
  ASSERT_FALSE(v6.ok());
  EXPECT_EQ(v6.error(), "Address family not supported by protocol (os error 97)");
  auto padded = rcon_open_socket(RconConfig{" 127.0.0.1 ", "secret", "", server.port()});
  EXPECT_FALSE(padded.ok());  // the host text reaches the resolver unchanged
}

TEST(RconLogin, AcceptedAndRejected) {
  RconServer server;
  auto socket = rcon_open_socket(local(server, "pw"));
  ASSERT_TRUE(socket.ok()) << socket.error();
  EXPECT_TRUE(rcon_login(*socket, "pw").ok());
  ASSERT_EQ(server.packets_of_type(0x00).size(), 1u);
  EXPECT_EQ(server.packets_of_type(0x00)[0].body, "pw");

  server.set_login(RconServer::Login::Reject);
  auto rejected = rcon_login(*socket, "pw");
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(), "auth rejected (bad password)");
}

TEST(RconLogin, ServerMessagesAndStrayDatagramsDuringLoginAreIgnored) {
  RconServer server;
  // The reply's checksum is wrong: it is never verified.
  std::string reply = rcon_test::frame(rcon_test::login_reply(true));
  reply[2] = static_cast<char>(reply[2] ^ 0x5A);
  server.set_login_replies({rcon_test::frame(server_message(9, "hello")), "junk",
                            bytes({'B', 'E', 1, 2, 3, 4, 0xFF, 0x00}),  // a login reply too short
                            rcon_test::frame(command_response(0, "early")), reply});
  auto socket = rcon_open_socket(local(server));
  ASSERT_TRUE(socket.ok());
  auto login = rcon_login(*socket, "secret");
  EXPECT_TRUE(login.ok()) << login.error();
  EXPECT_TRUE(server.packets_of_type(0x02).empty());
}

// The wait is measured on the login's clock: one that moves a second at every look ends it
// after three, whatever the real time.
TEST(RconLogin, SilenceEndsAfterThreeSeconds) {
  RconServer server;
  server.set_login(RconServer::Login::Silent);
  auto socket = rcon_open_socket(local(server));
  ASSERT_TRUE(socket.ok());
  Clock::time_point clock = Clock::now();
  auto login = rcon_login(*socket, "secret", [&] { return clock += std::chrono::seconds(1); });
  ASSERT_FALSE(login.ok());
  EXPECT_EQ(login.error(), "no login response within 3s");
  EXPECT_EQ(server.packets_of_type(0x00).size(), 1u);
}

TEST(RconLogin, ClosedPortIsAReceiveError) {
  RconServer server;
  auto socket = rcon_open_socket(local(server));
  ASSERT_TRUE(socket.ok());
  server.close();
  auto login = rcon_login(*socket, "secret");
  ASSERT_FALSE(login.ok());
  EXPECT_EQ(login.error().rfind("recv login: ", 0), 0u) << login.error();
  EXPECT_NE(login.error().find(" (os error "), std::string::npos);
}

// The server answers each command with the payloads that script returns.
void answer_with(RconServer& server, std::vector<std::string> payloads) {
  server.on_command([payloads](std::uint8_t, const std::string&) { return payloads; });
}

TEST(RconExchange, AnswerInOneDatagram) {
  RconServer server;
  answer_with(server, {command_response(0, "Players: 3")});
  auto answer = rcon_run_command(local(server), "  players  ");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "Players: 3");
  const auto commands = server.packets_of_type(0x01);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].sequence, 0);
  EXPECT_EQ(commands[0].body, "players");
  EXPECT_TRUE(server.packets_of_type(0x02).empty());

  answer_with(server, {command_response(0, "")});
  auto empty = rcon_run_command(local(server), "x");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(*empty, "");
}

TEST(RconExchange, BlankCommandAsksForTheLocation) {
  RconServer server;
  answer_with(server, {command_response(0, "X=1 Y=2")});
  ASSERT_TRUE(rcon_run_command(local(server, "secret", ""), " \t ").ok());
  ASSERT_TRUE(rcon_run_command(local(server, "secret", "  Bob "), "").ok());
  const auto commands = server.packets_of_type(0x01);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].body, "#Location");
  EXPECT_EQ(commands[1].body, "#Location Bob");
}

TEST(RconExchange, PartsAreReassembledByIndex) {
  RconServer server;
  // "é" split between two parts comes out whole; the parts arrive as 2, 0, 1.
  answer_with(server, {command_part(0, 3, 2, "three"), command_part(0, 3, 0, "one caf\xC3"),
                       command_part(0, 3, 1, "\xA9 two ")});
  auto answer = rcon_run_command(local(server), "list");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "one caf\xC3\xA9 two three");
}

TEST(RconExchange, OtherSequenceNumbersAndServerMessagesAreIgnored) {
  RconServer server;
  answer_with(server, {command_response(1, "not ours"), server_message(4, "chat"),
                       command_part(7, 2, 0, "nor this"), command_response(0, "ours")});
  auto answer = rcon_run_command(local(server), "x");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "ours");
  EXPECT_TRUE(server.packets_of_type(0x02).empty());
}

TEST(RconExchange, Failures) {
  struct Case {
    const char* name;
    RconServer::Login login;
    std::vector<std::string> answer;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"bad password", RconServer::Login::Reject, {}, "login: auth rejected (bad password)"},
      {"two of three parts",
       RconServer::Login::Accept,
       {command_part(0, 3, 0, "a"), command_part(0, 3, 2, "c")},
       "command: response truncated: got 2 of 3 packets"},
      {"single datagram inside a multi-part answer",
       RconServer::Login::Accept,
       {command_part(0, 4, 0, "a"), command_response(0, "b")},
       "command: response truncated: got 2 of 4 packets"},
      {"a repeated part does not fill a missing one",
       RconServer::Login::Accept,
       {command_part(0, 2, 0, "a"), command_part(0, 2, 0, "a")},
       "command: response truncated: got 1 of 2 packets"},
      {"a datagram too large for the buffer",
       RconServer::Login::Accept,
       {command_response(0, std::string(kReceiveBufferSize, 'a'))},
       "command: recv: " + platform::os_error_text(EMSGSIZE)},
      {"no answer", RconServer::Login::Accept, {}, "command: no response within 3s"},
  };
  // Side by side, each against its own server: several cases wait out a 3 s deadline.
  std::vector<std::future<Result<std::string>>> answers;
  for (const Case& c : cases) {
    answers.push_back(std::async(std::launch::async, [&c] {
      RconServer server;
      server.set_login(c.login);
      answer_with(server, c.answer);
      return rcon_run_command(local(server), "x");
    }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Result<std::string> answer = answers[i].get();
    ASSERT_FALSE(answer.ok()) << cases[i].name;
    EXPECT_EQ(answer.error(), cases[i].expected) << cases[i].name;
  }
}

TEST(RconExchange, ConnectAndLoginErrorsCarryTheirPrefix) {
  RconServer server;
  server.set_login(RconServer::Login::Silent);
  auto silent = rcon_run_command(local(server), "x");
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error(), "login: no login response within 3s");

  auto unresolvable = rcon_run_command(RconConfig{"no-such-host.invalid", "pw", "", 1}, "x");
  ASSERT_FALSE(unresolvable.ok());
  EXPECT_EQ(unresolvable.error().rfind("connect: ", 0), 0u) << unresolvable.error();
}

TEST(RconExchange, TwoExchangesAtOnceDoNotInterfere) {
  RconServer first;
  RconServer second;
  answer_with(first, {command_response(0, "first")});
  answer_with(second, {command_response(0, "second")});
  Result<std::string> a = make_error("");
  std::thread other([&] { a = rcon_run_command(local(first), "x"); });
  auto b = rcon_run_command(local(second), "x");
  other.join();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, "first");
  EXPECT_EQ(*b, "second");
}

}  // namespace
}  // namespace varnek::rcon
