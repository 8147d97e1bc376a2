// The sign-in pairing listener, on its fixed port 54793: the reading of a request as a table,
// then the real listener over TCP with raw sockets and curl.
#include "loopback/loopback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/overlay_login.h"
#include "loopback/pages.h"
#include "loopback/pair_request.h"
#include "platform/headless/url_opener_script.h"
#include "platform/net.h"
#include "shell/headless/headless_app.h"
#include "test_support.h"

using namespace varnek;
using loopback::PairAnswer;
using testing::HasSubstr;
using testing_support::command_output;

namespace {

struct RequestCase {
  std::string request;
  PairAnswer answer;
  std::string token;
};

// The method is not looked at, only the first line counts, the path is a prefix test on bytes,
// only the first token key counts and its value is decoded byte by byte.
const RequestCase kRequests[] = {
    {"GET /pair?token=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", PairAnswer::SignedIn, "abc"},
    {"POST /pair?token=abc HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz", PairAnswer::SignedIn, "abc"},
    {"HEAD /pair?token=abc HTTP/1.1\r\n\r\n", PairAnswer::SignedIn, "abc"},
    {"GET /pair?token= HTTP/1.1\r\n", PairAnswer::SignedIn, ""},
    {"GET /pair?token HTTP/1.1\r\n", PairAnswer::SignedIn, ""},
    {"GET /pair HTTP/1.1\r\n", PairAnswer::ListenerPage, ""},
    {"GET /pair?foo=1 HTTP/1.1\r\n", PairAnswer::ListenerPage, ""},
    {"GET /pair?Token=x HTTP/1.1\r\n", PairAnswer::ListenerPage, ""},
    {"GET /pairing?token=x HTTP/1.1\r\n", PairAnswer::SignedIn, "x"},
    {"GET /pair/x?token=y HTTP/1.1\r\n", PairAnswer::SignedIn, "y"},
    {"GET /Pair?token=x HTTP/1.1\r\n", PairAnswer::NotFound, ""},
    {"GET / HTTP/1.1\r\n", PairAnswer::NotFound, ""},
    {"GET /pai HTTP/1.1\r\n", PairAnswer::NotFound, ""},
    {"/pair?token=abc\r\n", PairAnswer::NotFound, ""},
    {"GET\r\n/pair?token=abc HTTP/1.1\r\n", PairAnswer::NotFound, ""},
    {"GET /pair?a=1&token=x%2By+z&token=second HTTP/1.1\r\n", PairAnswer::SignedIn, "x+y z"},
    {"GET /pair?token=a=b HTTP/1.1\r\n", PairAnswer::SignedIn, "a=b"},
    {"  GET \t /pair?token=t1   HTTP/1.1", PairAnswer::SignedIn, "t1"},
    // U+00A0 and U+3000 are white space too.
    {"GET\xC2\xA0/pair?token=nb\xE3\x80\x80HTTP/1.1\r\n", PairAnswer::SignedIn, "nb"},
    // A byte that is not UTF-8 is read as U+FFFD, whose three bytes each become a character.
    {"GET /pair?token=a\xFF"
     "b HTTP/1.1\r\n",
     PairAnswer::SignedIn,
     "a\xC3\xAF\xC2\xBF\xC2\xBD"
     "b"},
};

TEST(PairRequest, AnswersAndTokensOfRequests) {
  for (const RequestCase& c : kRequests) {
    loopback::PairOutcome outcome = loopback::read_pair_request(c.request);
    EXPECT_EQ(outcome.answer, c.answer) << c.request;
    EXPECT_EQ(outcome.token, c.token) << c.request;
  }
}

TEST(PairRequest, TokenDecoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"a%zz%4", "a%zz%4"}, {"%41%62", "Ab"},
      {"%4a%4A", "JJ"},     {"%C3%A9", "\xC3\x83\xC2\xA9"},  // two characters, U+00C3 and U+00A9
      {"%", "%"},           {"%%41", "%A"},
      {"a+b%2B", "a b+"},   {"%00x", std::string("\0x", 2)},
  };
  for (const auto& [value, token] : cases) EXPECT_EQ(loopback::decode_token(value), token) << value;
}

// --- the listener itself -------------------------------------------------------------------

struct HttpAnswer {
  std::string head;
  std::string body;
};

shell::AppConfig listener_config() {
  shell::AppConfig config;
  config.product_name = "varnek_map overlay";
  config.identifier = "com.varnek.overlay";
  config.main_window.label = "main";
  config.main_window.visible = false;
  return config;
}

// start_overlay_login through the dispatcher's body, as the page of "main" calls it.
shell::Answer sign_in(const std::shared_ptr<shell::HeadlessApp>& app, const std::string& base) {
  shell::Answer answer;
  shell::InvokeCall call;
  call.name = "start_overlay_login";
  call.body = nlohmann::json{{"publicBaseUrl", base}};
  call.app = app;
  call.reply = shell::Responder([&](bool ok, std::string payload) { answer = {ok, payload}; });
  app::start_overlay_login(call);
  return answer;
}

// Reads until the listener closes the connection (or 10 s pass without a byte).
std::string read_to_end(platform::TcpStream& stream) {
  EXPECT_TRUE(stream.set_read_timeout(platform::Millis(10000)).ok());
  std::string received;
  std::array<char, 4096> buffer{};
  for (;;) {
    auto n = stream.read(buffer.data(), buffer.size());
    if (!n || *n == 0) break;
    received.append(buffer.data(), *n);
  }
  return received;
}

// Sends the bytes on a new connection and reads until the listener closes it.
std::string exchange(const std::string& request) {
  auto stream = platform::tcp_connect("127.0.0.1", loopback::LOOPBACK_PORT, platform::Millis(2000));
  EXPECT_TRUE(stream.ok()) << (stream ? "" : stream.error());
  if (!stream) return {};
  if (!request.empty()) {
    EXPECT_TRUE(stream->write_all(request).ok());
  }
  return read_to_end(*stream);
}

// A client of a listener of the test's own.
platform::TcpStream connect_to(const platform::TcpListener& listener) {
  auto stream = platform::tcp_connect("127.0.0.1", listener.local_port(), platform::Millis(2000));
  EXPECT_TRUE(stream.ok()) << (stream ? "" : stream.error());
  return std::move(stream).value();
}

HttpAnswer split(const std::string& response) {
  std::size_t end = response.find("\r\n\r\n");
  if (end == std::string::npos) return {response, {}};
  return {response.substr(0, end + 2), response.substr(end + 4)};
}

std::string expected_head(int status, const std::string& type, std::size_t length) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 404 ? " Not Found" : " OK") +
         "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n";
}

class Listener : public testing::Test {
 protected:
  // One app for the whole program: the listener binds once per process and keeps its handle.
  static std::shared_ptr<shell::HeadlessApp>& app() {
    static std::shared_ptr<shell::HeadlessApp> instance =
        shell::build_headless(shell::AppBuilder{}, listener_config());
    return instance;
  }

  void SetUp() override {
    if (loopback::LOOPBACK_STARTED.load() == 0) {
      testing::internal::CaptureStderr();
      loopback::start_loopback(app());
      std::string log = testing::internal::GetCapturedStderr();
      ASSERT_EQ(log, "[overlay] loopback listening on 127.0.0.1:54793\n");
    }
    app()->clear_emitted();
  }

  // The tokens of the "overlay-pair-received" events so far.
  std::vector<std::string> tokens() {
    std::vector<std::string> out;
    for (const shell::EmittedEvent& e : app()->emitted()) {
      EXPECT_EQ(e.event, "overlay-pair-received");
      EXPECT_FALSE(e.target.has_value());
      out.push_back(e.payload);
    }
    return out;
  }
};

// Runs first: while another program holds the port the bind fails, is reported, and a later
// start tries again.
TEST(ListenerBind, AFailedBindIsReportedAndTriedAgainLater) {
  ASSERT_EQ(loopback::LOOPBACK_STARTED.load(), 0) << "this test must run before the listener";
  auto holder = platform::tcp_listen("127.0.0.1", loopback::LOOPBACK_PORT);
  ASSERT_TRUE(holder.ok()) << holder.error();
  auto app = shell::build_headless(shell::AppBuilder{}, listener_config());

  testing::internal::CaptureStderr();
  loopback::start_loopback(app);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[overlay] loopback bind failed: Address already in use (os error 98)\n");
  EXPECT_EQ(loopback::LOOPBACK_STARTED.load(), 0);

  // The sign-in still opens the browser; the callback then reaches the other program.
  platform::headless::clear_opened_urls();
  testing::internal::CaptureStderr();
  EXPECT_EQ(sign_in(app, "https://varnek.example.com///"), (shell::Answer{true, "null"}));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("loopback bind failed"));
  EXPECT_THAT(platform::headless::opened_urls(),
              testing::ElementsAre("https://varnek.example.com/auth/overlay-pair?callback="
                                   "http%3A%2F%2F127.0.0.1%3A54793%2Fpair"));
}

// Runs before the listener serves anything, so that no other connection is being served. A flood
// of idle connections gets kMaxConnectionHandlers threads and the rest waits in the queue; once
// one handler ends, the connection that waited is served.
TEST(ConnectionHandlers, AtMostTheCapAreServedAtOnce) {
  auto listener = platform::tcp_listen("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok()) << listener.error();
  std::vector<platform::TcpStream> clients;
  for (std::size_t i = 0; i <= loopback::kMaxConnectionHandlers; ++i) {
    clients.push_back(connect_to(*listener));
  }
  const auto shared = std::make_shared<const shell::AppHandle>(
      shell::build_headless(shell::AppBuilder{}, listener_config()));
  std::vector<platform::Millis> pauses;
  const auto pause = [&](platform::Millis rest) { pauses.push_back(rest); };
  // Handlers that have started and not yet ended.
  std::vector<std::function<void()>> held;
  const auto hold = [&](std::function<void()> handler) {
    held.push_back(std::move(handler));
    return Status{};
  };

  for (std::size_t i = 0; i <= loopback::kMaxConnectionHandlers; ++i) {
    loopback::accept_next(*listener, shared, pause, hold);
  }
  EXPECT_EQ(held.size(), loopback::kMaxConnectionHandlers);
  EXPECT_EQ(pauses, std::vector<platform::Millis>{loopback::kOutOfDescriptorsRest});

  held.erase(held.begin());  // a handler ends without being run: its connection closes
  EXPECT_EQ(read_to_end(clients.front()), "");
  loopback::accept_next(*listener, shared, pause, hold);
  ASSERT_EQ(held.size(), loopback::kMaxConnectionHandlers);
  ASSERT_TRUE(clients.back().write_all("GET /pair HTTP/1.1\r\n\r\n").ok());
  held.back()();
  EXPECT_EQ(split(read_to_end(clients.back())).body, loopback::kListenerPage);
}

TEST(OverlayLogin, SignInUrls) {
  const std::pair<std::string, std::string> accepted[] = {
      {"https://varnek.example.com", "https://varnek.example.com"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"HTTPS://Varnek.Example.com/app//", "HTTPS://Varnek.Example.com/app"},
  };
  for (const auto& [base, prefix] : accepted) {
    auto url = app::overlay_sign_in_url(base);
    ASSERT_TRUE(url.ok()) << base;
    EXPECT_EQ(*url, prefix + "/auth/overlay-pair?callback=http%3A%2F%2F127.0.0.1%3A54793%2Fpair");
  }
  for (std::string base : {"varnek.example.com", "ftp://varnek.example.com", "javascript:alert(1)",
                           "file:///etc/passwd", "", "///"}) {
    EXPECT_FALSE(app::overlay_sign_in_url(base).ok()) << base;
  }
}

TEST_F(Listener, ATokenIsEmittedAndAnsweredWithTheSignedInPage) {
  for (std::string method : {"GET", "POST", "HEAD"}) {
    app()->clear_emitted();
    HttpAnswer answer = split(exchange(method + " /pair?token=abc HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(answer.head,
              expected_head(200, "text/html; charset=utf-8", loopback::kSignedInPage.size()));
    EXPECT_EQ(answer.body, loopback::kSignedInPage) << "the body goes out for " << method;
    EXPECT_THAT(tokens(), testing::ElementsAre(R"({"token":"abc"})"));
  }
}

TEST_F(Listener, AnswersOfTheOtherCases) {
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string_view body;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"/pair?token=",
       200,
       "text/html; charset=utf-8",
       loopback::kSignedInPage,
       {R"({"token":""})"}},
      {"/pair", 200, "text/html; charset=utf-8", loopback::kListenerPage, {}},
      {"/pairing?token=x",
       200,
       "text/html; charset=utf-8",
       loopback::kSignedInPage,
       {R"({"token":"x"})"}},
      {"/Pair?token=x", 404, "text/plain", "not found", {}},
      {"/pair?a=1&token=x%2By+z&token=second",
       200,
       "text/html; charset=utf-8",
       loopback::kSignedInPage,
       {R"({"token":"x+y z"})"}},
      {"/pair?token=%C3%A9%22",
       200,
       "text/html; charset=utf-8",
       loopback::kSignedInPage,
       {"{\"token\":\"\xC3\x83\xC2\xA9\\\"\"}"}},
  };
  for (const Case& c : cases) {
    app()->clear_emitted();
    HttpAnswer answer = split(exchange("GET " + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(answer.head, expected_head(c.status, c.type, c.body.size())) << c.path;
    EXPECT_EQ(answer.body, c.body) << c.path;
    EXPECT_EQ(tokens(), c.events) << c.path;
  }
}

TEST_F(Listener, ARealHttpClientGetsTheWholeBody) {
  std::string out = command_output(
      "curl -s -o /dev/null -w '%{http_code} %{size_download} %{content_type}' "
      "'http://127.0.0.1:54793/pair?token=from-curl'");
  EXPECT_EQ(out,
            "200 " + std::to_string(loopback::kSignedInPage.size()) + " text/html; charset=utf-8");
  EXPECT_THAT(tokens(), testing::ElementsAre(R"({"token":"from-curl"})"));
  EXPECT_EQ(command_output("curl -s 'http://127.0.0.1:54793/nothing'"), "not found");
}

TEST_F(Listener, ASilentConnectionIsClosedWithoutAnAnswer) {
  EXPECT_EQ(exchange(""), "");
  EXPECT_TRUE(tokens().empty());
}

TEST_F(Listener, AConnectionClosedBeforeSendingGetsNoAnswerAndTheListenerGoesOn) {
  for (int i = 0; i < 3; ++i) {
    auto stream =
        platform::tcp_connect("127.0.0.1", loopback::LOOPBACK_PORT, platform::Millis(2000));
    ASSERT_TRUE(stream.ok());
  }
  EXPECT_THAT(split(exchange("GET /pair HTTP/1.1\r\n\r\n")).body, loopback::kListenerPage);
}

TEST_F(Listener, SignInWithARefusedBaseOrAFailingBrowserFails) {
  platform::headless::clear_opened_urls();
  shell::Answer refused = sign_in(app(), "ftp://varnek.example.com");
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.payload, HasSubstr("not an http or https URL"));

  platform::headless::set_open_url_failure("no handler for https");
  shell::Answer failed = sign_in(app(), "https://varnek.example.com");
  platform::headless::set_open_url_failure(std::nullopt);
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.payload, HasSubstr("no handler for https"));
  EXPECT_TRUE(platform::headless::opened_urls().empty());
  EXPECT_EQ(loopback::LOOPBACK_STARTED.load(), 1) << "the listener keeps running";
}

// Takes up every descriptor the process may open, for as long as it lives.
class DescriptorsTakenUp {
 public:
  DescriptorsTakenUp() {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &limit_), 0);
    rlimit lowered = limit_;
    lowered.rlim_cur = std::min<rlim_t>(limit_.rlim_cur, 256);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) taken_.push_back(fd);
  }
  ~DescriptorsTakenUp() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &limit_);
  }

 private:
  rlimit limit_{};
  std::vector<int> taken_;
};

// Out of descriptors, an accept fails at once until some are closed: the accept thread rests
// before its next accept instead of spinning, and serves the waiting connection once it can.
TEST_F(Listener, OutOfDescriptorsTheAcceptThreadRests) {
  auto listener = platform::tcp_listen("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok()) << listener.error();
  auto client = platform::tcp_connect("127.0.0.1", listener->local_port(), platform::Millis(2000));
  ASSERT_TRUE(client.ok()) << client.error();
  ASSERT_TRUE(client->set_read_timeout(platform::Millis(10000)).ok());
  const auto shared = std::make_shared<const shell::AppHandle>(app());
  std::vector<platform::Millis> pauses;
  const auto pause = [&](platform::Millis rest) { pauses.push_back(rest); };

  {
    DescriptorsTakenUp exhausted;
    loopback::accept_next(*listener, shared, pause);
  }
  EXPECT_EQ(pauses, std::vector<platform::Millis>{loopback::kOutOfDescriptorsRest});
  loopback::accept_next(*listener, shared, pause);
  EXPECT_EQ(pauses.size(), 1u) << "an accepted connection needs no rest";

  ASSERT_TRUE(client->write_all("GET /pair HTTP/1.1\r\n\r\n").ok());
  EXPECT_EQ(split(read_to_end(*client)).body, loopback::kListenerPage);
}

// Under the user's task limit a thread may not be had for a connection: it is closed unanswered
// and the accept thread rests, as when no descriptor is left, and the listener goes on.
TEST_F(Listener, AConnectionWhoseThreadCannotStartIsClosedAndTheListenerGoesOn) {
  auto listener = platform::tcp_listen("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok()) << listener.error();
  const auto shared = std::make_shared<const shell::AppHandle>(app());
  std::vector<platform::Millis> pauses;
  const auto pause = [&](platform::Millis rest) { pauses.push_back(rest); };
  const auto no_thread = [](std::function<void()>) {
    return Status(make_error("Resource temporarily unavailable (os error 11)"));
  };

  platform::TcpStream refused = connect_to(*listener);
  loopback::accept_next(*listener, shared, pause, no_thread);
  EXPECT_EQ(read_to_end(refused), "");
  EXPECT_EQ(pauses, std::vector<platform::Millis>{loopback::kOutOfDescriptorsRest});

  platform::TcpStream served = connect_to(*listener);
  ASSERT_TRUE(served.write_all("GET /pair?token=after HTTP/1.1\r\n\r\n").ok());
  loopback::accept_next(*listener, shared, pause);
  EXPECT_EQ(split(read_to_end(served)).body, loopback::kSignedInPage);
  EXPECT_THAT(tokens(), testing::ElementsAre(R"({"token":"after"})"));
  EXPECT_EQ(pauses.size(), 1u);
}

TEST_F(Listener, AStartWhileRunningChangesNothing) {
  testing::internal::CaptureStderr();
  loopback::start_loopback(app());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(loopback::LOOPBACK_STARTED.load(), 1);
}

}  // namespace
