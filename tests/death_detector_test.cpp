#include "death_detector/death_detector.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "death_detector/death_heuristic.h"
#include "death_detector/death_state.h"
#include "death_detector/detector.h"
#include "death_detector/marker_request.h"
#include "peak_memory.h"
#include "platform/headless/desktop_script.h"
#include "platform/net.h"
#include "position/last_position.h"
#include "settings/settings.h"
#include "shell/headless/headless_app.h"

namespace varnek::death_detector {
namespace {

using namespace std::chrono;

// ---------------------------------------------------------------------------------------------
// Frames for the heuristic: a width x height image painted pixel by pixel.

struct Frame {
  platform::RgbaImage image;
  Frame(std::uint32_t width, std::uint32_t height) {
    image.width = width;
    image.height = height;
    image.rgba.assign(std::size_t{width} * height * 4, 255);  // white: neither dark nor red
  }
  void set(std::size_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    image.rgba[index * 4] = r;
    image.rgba[index * 4 + 1] = g;
    image.rgba[index * 4 + 2] = b;
  }
  // Paints count pixels from index on.
  void fill(std::size_t index, std::size_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::size_t i = 0; i < count; ++i) set(index + i, r, g, b);
  }
};

// 100 x 40 = 4000 pixels; the top quarter is rows 0..9. The red pixels (220, 20, 20) are not
// dark, so the dark ones are painted from the end of the frame.
Frame death_frame(std::size_t dark, std::size_t red) {
  Frame frame(100, 40);
  frame.fill(0, red, 220, 20, 20);
  frame.fill(4000 - dark, dark, 10, 10, 10);
  return frame;
}

TEST(DeathHeuristic, ThresholdsAreInclusive) {
  struct Case {
    std::size_t dark;
    std::size_t red;
    bool death;
  };
  // 55 % of 4000 is 2200 dark pixels.
  for (const Case& c : {Case{2200, 80, true}, Case{2199, 80, false}, Case{2200, 79, false},
                        Case{4000 - 80, 80, true}}) {
    SCOPED_TRACE(std::to_string(c.dark) + " dark, " + std::to_string(c.red) + " red");
    EXPECT_EQ(is_death_screen(death_frame(c.dark, c.red).image), c.death);
  }
}

TEST(DeathHeuristic, FiftyFourPointNinePercentIsNotEnough) {
  // 1000 x 4: 2200 dark pixels are 55 %, 2196 are 54.9 %.
  for (auto [dark, death] : {std::pair{2200u, true}, std::pair{2196u, false}}) {
    Frame frame(1000, 4);
    frame.fill(0, 80, 255, 0, 0);
    frame.fill(4000 - dark, dark, 0, 0, 0);
    EXPECT_EQ(is_death_screen(frame.image), death) << dark;
  }
}

TEST(DeathHeuristic, RedCountsOnlyInTheTopQuarter) {
  Frame frame(100, 40);
  frame.fill(2000, 2000, 0, 0, 0);         // half of the frame is dark ...
  frame.fill(1800, 200, 0, 0, 0);          // ... plus 200: 55 %
  frame.fill(1000 - 79, 79, 220, 20, 20);  // 79 red pixels in row 9, the last top row
  frame.set(1000, 220, 20, 20);            // one more in row 10 = top: not counted
  EXPECT_FALSE(is_death_screen(frame.image));
  frame.set(0, 220, 20, 20);
  EXPECT_TRUE(is_death_screen(frame.image));
}

TEST(DeathHeuristic, ThreeRowsHaveNoTopQuarter) {
  Frame frame(200, 3);  // top = trunc(0.75) = 0
  frame.fill(0, 200, 220, 20, 20);
  frame.fill(200, 400, 0, 0, 0);
  EXPECT_FALSE(is_death_screen(frame.image));
}

TEST(DeathHeuristic, RedPixelBoundaries) {
  struct Case {
    std::uint8_t r, g, b;
    bool red;
  };
  for (const Case& c : {Case{201, 79, 79, true}, Case{200, 79, 79, false}, Case{201, 80, 0, false},
                        Case{201, 0, 80, false}, Case{210, 79, 0, true}, Case{255, 0, 0, true}}) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    Frame frame(100, 40);
    frame.fill(0, 80, c.r, c.g, c.b);
    frame.fill(4000 - 2200, 2200, 0, 0, 0);
    EXPECT_EQ(is_death_screen(frame.image), c.red);
  }
}

TEST(DeathHeuristic, DarknessIsWeightedLumaAndAlphaIsIgnored) {
  // 299 * 100 + 587 * 34 + 114 * 0 = 49,858: dark; 587 * 35 more: 50,445, not dark.
  for (auto [g, death] : {std::pair<std::uint8_t, bool>{34, true}, {35, false}}) {
    Frame frame(100, 40);
    frame.fill(0, 80, 255, 0, 0);
    frame.fill(4000 - 2200, 2200, 100, g, 0);
    for (std::size_t i = 0; i < 4000; ++i) frame.image.rgba[i * 4 + 3] = 0;
    EXPECT_EQ(is_death_screen(frame.image), death) << int(g);
  }
  EXPECT_FALSE(is_death_screen(Frame(0, 0).image));
  // A buffer shorter than its size says is no death screen, and is not read past its end.
  Frame short_frame = death_frame(4000, 80);
  short_frame.image.rgba.resize(100);
  EXPECT_FALSE(is_death_screen(short_frame.image));
}

// The pass tests colours in narrower arithmetic than the rule is written in; it must agree with
// the rule read plainly on every colour.
TEST(DeathHeuristic, EveryColourAsTheRuleReads) {
  int dark = 0;
  int red = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const bool dark_plainly = 299 * r + 587 * g + 114 * b < 50000;
        const bool red_plainly = r > 200 && g < 80 && b < 80 && r - g > 120 && r - b > 120;
        const auto red8 = static_cast<std::uint8_t>(r);
        const auto green8 = static_cast<std::uint8_t>(g);
        const auto blue8 = static_cast<std::uint8_t>(b);
        if (is_dark_colour(red8, green8, blue8) != dark_plainly)
          FAIL() << r << "," << g << "," << b;
        if (is_red_colour(red8, green8, blue8) != red_plainly) FAIL() << r << "," << g << "," << b;
        dark += dark_plainly;
        red += red_plainly;
      }
    }
  }
  EXPECT_EQ(red, 55 * 80 * 80);
  EXPECT_GT(dark, 0);
  EXPECT_LT(dark, 256 * 256 * 256);
}

// The rule read plainly, every pixel counted: the heuristic, which stops once its answer is
// certain, must agree with it on every frame.
bool death_screen_read_plainly(const platform::RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return false;
  const auto top = static_cast<std::size_t>(static_cast<double>(image.height) * 0.25);
  std::uint64_t dark = 0;
  std::uint64_t red = 0;
  for (std::size_t y = 0; y < image.height; ++y) {
    for (std::size_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.rgba.data() + (y * image.width + x) * 4;
      const int r = p[0], g = p[1], b = p[2];
      if (299 * r + 587 * g + 114 * b < 50000) ++dark;
      if (y < top && r > 200 && g < 80 && b < 80 && r - g > 120 && r - b > 120) ++red;
    }
  }
  const double pixels = static_cast<double>(image.width) * image.height;
  return static_cast<double>(dark) / pixels >= 0.55 && red >= 80;
}

// Frames near both bounds, with the dark and red pixels in random places (all at the top, all at
// the bottom, spread), in colours on either side of each threshold.
TEST(DeathHeuristic, AgreesWithThePlainReadingOnFramesNearTheBounds) {
  std::mt19937 random(12);
  const std::vector<std::array<std::uint8_t, 3>> dark_colours{
      {0, 0, 0}, {100, 34, 0}, {167, 0, 0}, {0, 85, 0}, {20, 20, 250}};
  const std::vector<std::array<std::uint8_t, 3>> light_colours{
      {100, 35, 0}, {168, 0, 0}, {0, 86, 0}, {255, 255, 255}, {200, 79, 79}, {201, 80, 0}};
  const std::vector<std::array<std::uint8_t, 3>> red_colours{
      {201, 79, 79}, {255, 0, 0}, {210, 0, 79}};
  int deaths = 0;
  for (int round = 0; round < 400; ++round) {
    const auto width = static_cast<std::uint32_t>(std::uniform_int_distribution<>(80, 120)(random));
    const auto height = static_cast<std::uint32_t>(std::uniform_int_distribution<>(4, 40)(random));
    const std::size_t pixels = std::size_t{width} * height;
    const std::size_t top = static_cast<std::size_t>(height * 0.25) * width;
    const auto pick = [&](const auto& colours) {
      return colours[std::uniform_int_distribution<std::size_t>(0, colours.size() - 1)(random)];
    };
    Frame frame(width, height);
    for (std::size_t i = 0; i < pixels; ++i) {
      const auto c = pick(light_colours);
      frame.set(i, c[0], c[1], c[2]);
    }
    // About 80 red pixels in the top quarter, then about 55 % dark ones elsewhere: from the top,
    // from the bottom or spread.
    std::vector<std::size_t> places(pixels);
    std::iota(places.begin(), places.end(), std::size_t{0});
    std::shuffle(places.begin(), places.begin() + static_cast<long>(top), random);
    const std::size_t reds = std::min<std::size_t>(top, 78 + random() % 5);
    for (std::size_t n = 0; n < reds; ++n) {
      const auto c = pick(red_colours);
      frame.set(places[n], c[0], c[1], c[2]);
    }
    places.erase(places.begin(), places.begin() + static_cast<long>(reds));
    std::sort(places.begin(), places.end());
    if (round % 3 == 1) std::reverse(places.begin(), places.end());
    if (round % 3 == 2) std::shuffle(places.begin(), places.end(), random);
    const long wanted = std::lround(static_cast<double>(pixels) * 0.55) +
                        std::uniform_int_distribution<>(-2, 2)(random);
    const auto dark = std::min<std::size_t>(places.size(), static_cast<std::size_t>(wanted));
    for (std::size_t n = 0; n < dark; ++n) {
      const auto c = pick(dark_colours);
      frame.set(places[n], c[0], c[1], c[2]);
    }
    const bool plainly = death_screen_read_plainly(frame.image);
    deaths += plainly;
    ASSERT_EQ(is_death_screen(frame.image), plainly)
        << "round " << round << ": " << width << "x" << height;
  }
  EXPECT_GT(deaths, 20);  // both answers were put to the test
  EXPECT_LT(deaths, 380);
}

// Rows of more than 65535 pixels: neither count of a row may lose what lies past that.
TEST(DeathHeuristic, RowsWiderThanSixteenBitsAreCountedWhole) {
  constexpr std::uint32_t kWide = 70000;  // four rows; the top quarter is row 0
  Frame many_dark(kWide, 4);
  many_dark.fill(0, 4 * kWide, 0, 0, 0);
  many_dark.fill(0, 80, 220, 20, 20);
  Frame many_red(kWide, 4);
  many_red.fill(0, 65536 + 10, 220, 20, 20);
  many_red.fill(kWide, 3 * kWide, 0, 0, 0);
  for (const Frame* frame : {&many_dark, &many_red}) {
    ASSERT_TRUE(death_screen_read_plainly(frame->image));
    EXPECT_TRUE(is_death_screen(frame->image));
  }
}

// A window partly off the screen: the part not read is opaque black, and none of it counts. A
// light scene with a red patch in its top quarter, 57 % of it off the screen, is no death screen;
// the read part alone decides, in either direction.
TEST(DeathHeuristic, OnlyThePartReadIsJudged) {
  const auto window = [](std::uint8_t scene) {
    Frame frame(100, 40);
    frame.fill(0, 4000, 0, 0, 0);  // nothing read
    for (std::size_t y = 0; y < 40; ++y) frame.fill(y * 100 + 57, 43, scene, scene, scene);
    for (std::size_t y = 0; y < 6; ++y) frame.fill(y * 100 + 60, 25, 220, 20, 20);  // 150 red
    frame.image.read_part = platform::PixelRect{57, 0, 100, 40};
    return frame;
  };
  Frame light = window(200);
  EXPECT_FALSE(is_death_screen(light.image));
  light.image.read_part.reset();  // judged whole, the black would make it one
  EXPECT_TRUE(is_death_screen(light.image));
  EXPECT_TRUE(is_death_screen(window(10).image));

  struct Case {
    platform::PixelRect part;
    bool death;
  } cases[] = {
      {{57, 0, 100, 40}, true},   // the dark scene, read from its top row
      {{57, 2, 100, 40}, true},   // its top rows off the screen: enough red still read
      {{57, 6, 100, 40}, false},  // the red rows not read: no red title
      {{57, 0, 57, 40}, false},   // nothing read
      {{57, 0, 101, 40}, false},  // a part outside the image
  };
  for (const Case& c : cases) {
    Frame dark = window(10);
    dark.image.read_part = c.part;
    EXPECT_EQ(is_death_screen(dark.image), c.death) << c.part.x0 << "," << c.part.y0;
  }
}

// ---------------------------------------------------------------------------------------------
// The request's pieces.

TEST(MarkerRequest, BaseUrlParsing) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    std::uint16_t port;
    const char* target;
  };
  const Case cases[] = {
      {"https://varnek.example.com", true, true, "varnek.example.com", 443, "/api/web/markers"},
      {"http://127.0.0.1:8080", true, false, "127.0.0.1", 8080, "/api/web/markers"},
      {"https://host/", true, true, "host", 443, "/api/web/markers"},
      {"https://host///", true, true, "host", 443, "/api/web/markers"},
      {"http://host:81/prefix//", true, false, "host", 81, "/prefix/api/web/markers"},
      {"http://host:+82/a/b", true, false, "host", 82, "/a/b/api/web/markers"},
      {"http://host:0", true, false, "host", 0, "/api/web/markers"},
      {"http://[::1]:90/x", true, false, "[::1]", 90, "/x/api/web/markers"},
      {"http://host:65536", false, false, "", 0, ""},
      {"http://host:", false, false, "", 0, ""},
      {"http://host:+", false, false, "", 0, ""},
      {"http://host:-1", false, false, "", 0, ""},
      {"http://host:8o", false, false, "", 0, ""},
      {"HTTPS://host", false, false, "", 0, ""},
      {"ftp://host", false, false, "", 0, ""},
      {"host:80", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<MarkerEndpoint> endpoint = parse_base_url(c.url);
    ASSERT_EQ(endpoint.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(endpoint->tls, c.tls);
    EXPECT_EQ(endpoint->host, c.host);
    EXPECT_EQ(endpoint->port, c.port);
    EXPECT_EQ(endpoint->target, c.target);
  }
}

sys_seconds utc(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

TEST(MarkerRequest, NameFollowsTheUtcCalendar) {
  EXPECT_EQ(marker_name(utc(2023, 12, 31, 23, 59, 59)), "Death 2023-12-31 23:59");
  EXPECT_EQ(marker_name(utc(2024, 2, 29, 0, 0)), "Death 2024-02-29 00:00");
  EXPECT_EQ(marker_name(utc(2024, 3, 1, 7, 5)), "Death 2024-03-01 07:05");
  EXPECT_EQ(marker_name(sys_seconds{}), "Death 1970-01-01 00:00");
}

TEST(MarkerRequest, QuotingEscapesWhatJsonNeeds) {
  EXPECT_EQ(json_quote("plain"), R"("plain")");
  EXPECT_EQ(json_quote("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(json_quote("l1\nl2\r\tx"), R"("l1\nl2\r\tx")");
  // Other control characters would make the body invalid JSON.
  EXPECT_EQ(json_quote(std::string("\x01\x1f", 2)), R"("\u0001\u001f")");
  EXPECT_EQ(json_quote("Карта ✓"), "\"Карта ✓\"");
}

// The body's own forms, where other JSON text of the program differs: backspace and form feed
// have no short escape, and bytes that are not UTF-8 are sent as they are.
TEST(MarkerRequest, QuotingKeepsTheBodysOwnForms) {
  EXPECT_EQ(json_quote("a\bb\fc"), R"("a\u0008b\u000cc")");
  EXPECT_EQ(json_quote("x\xFFy\xC3"), "\"x\xFFy\xC3\"");
}

TEST(MarkerRequest, BodyIsCompactWithPlainNumbers) {
  EXPECT_EQ(marker_body("map-1", 100.0, -20.5, 0.1, "Death 2024-02-29 00:00"),
            R"({"kind":"death","mapId":"map-1","position":{"x":100,"y":-20.5,"z":0.1},)"
            R"("visibility":"private","name":"Death 2024-02-29 00:00","tag":"death"})");
  EXPECT_EQ(marker_body("m\"1\n", 1e21, 1e-7, -0.0, "n"),
            R"({"kind":"death","mapId":"m\"1\n","position":{"x":1000000000000000000000,)"
            R"("y":0.0000001,"z":-0},"visibility":"private","name":"n","tag":"death"})");
  // A coordinate that is not finite has no JSON number.
  EXPECT_NE(marker_body("m", std::numeric_limits<double>::quiet_NaN(), 1, 2, "n")
                .find(R"("x":null,"y":1,"z":2)"),
            std::string::npos);
}

TEST(MarkerRequest, RequestBytes) {
  MarkerEndpoint endpoint{true, "varnek.example.com", 8443, "/p/api/web/markers"};
  EXPECT_EQ(marker_request(endpoint, R"({"a":"é"})"),
            "POST /p/api/web/markers HTTP/1.1\r\nHost: varnek.example.com\r\n"
            "Content-Type: application/json\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
            R"({"a":"é"})");
}

TEST(MarkerRequest, MarkerIdExtraction) {
  struct Case {
    const char* reply;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"HTTP/1.1 201 Created\r\n\r\n{\"id\":\"m-42\",\"kind\":\"death\"}", "m-42"},
      {"HTTP/1.1 200 OK\r\n\r\n{\"marker\":{\"id\": \t\n \"x\"}}", "x"},
      {"HTTP/1.1 500 Oops\r\n\r\n{\"error\":\"no\",\"id\":\"still\"}", "still"},
      {"HTTP/1.1 200 OK\r\n\r\n{\"id\":42}", std::nullopt},
      {"HTTP/1.1 200 OK\r\n\r\n{\"id\":\"\"}", ""},
      {"HTTP/1.1 200 OK\r\n\r\n{\"id\":\"a\\\"b\"}", "a\\"},
      {"HTTP/1.1 200 OK\r\n\r\n{\"id\":\"open", std::nullopt},
      {"HTTP/1.1 200 OK\r\n\r\n{\"uid\":\"u\",\"ID\":\"x\"}", std::nullopt},
      {"HTTP/1.1 204 No Content\r\n\r\n", std::nullopt},
      {"{\"id\":\"a\xFF"
       "b\"}",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(extract_marker_id(c.reply), c.id);
  }
}

// ---------------------------------------------------------------------------------------------
// The request against real servers on loopback: plain HTTP, and HTTPS with a test CA.

std::string fixture(const char* name) {
  return std::string(VARNEK_FIXTURES_DIR) + "/death_detector/" + name;
}

// Answers one connection: reads the request (headers and Content-Length body), replies, closes.
// An endless plain server goes on after the reply with blanks until the client stops reading
// (or, so that a client without a bound ends too, until kEndlessCap bytes have gone out).
class MarkerServer {
 public:
  static constexpr std::size_t kEndlessCap = 256 * 1024 * 1024;

  MarkerServer(std::string reply, bool tls, bool endless = false)
      : reply_(std::move(reply)), endless_(endless) {
    auto listener = platform::tcp_listen("127.0.0.1", 0);
    EXPECT_TRUE(listener.ok()) << listener.error();
    port_ = listener->local_port();
    if (tls) {
      context_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_file(context_, fixture("server.pem").c_str(), SSL_FILETYPE_PEM);
      SSL_CTX_use_PrivateKey_file(context_, fixture("server.key").c_str(), SSL_FILETYPE_PEM);
    }
    thread_ = std::thread([this, l = std::move(listener).value()]() mutable { serve(l); });
  }
  ~MarkerServer() {
    if (thread_.joinable()) thread_.join();
    SSL_CTX_free(context_);
  }
  std::uint16_t port() const { return port_; }
  // What the client sent; waits for the connection to end.
  std::string request() {
    thread_.join();
    return request_;
  }
  // How much of the endless reply went out; after request().
  std::size_t sent() const { return sent_; }

 private:
  void serve(platform::TcpListener& listener) {
    auto stream = listener.accept();
    if (!stream) return;
    (void)stream->set_read_timeout(milliseconds(5000));
    if (context_ == nullptr) {
      auto read = [&](char* b, std::size_t n) -> long {
        auto r = stream->read(b, n);
        return r ? static_cast<long>(*r) : -1;
      };
      receive(read);
      (void)stream->write_all(reply_);
      const std::string blanks(64 * 1024, ' ');
      while (endless_ && sent_ < kEndlessCap && stream->write_all(blanks)) sent_ += blanks.size();
      return;
    }
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, stream->fd());
    if (SSL_accept(ssl) == 1) {
      receive(
          [&](char* b, std::size_t n) -> long { return SSL_read(ssl, b, static_cast<int>(n)); });
      SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }

  template <class Read>
  void receive(Read read) {
    char buffer[4096];
    for (;;) {
      std::size_t head = request_.find("\r\n\r\n");
      if (head != std::string::npos) {
        std::size_t length_at = request_.find("Content-Length: ");
        std::size_t length =
            length_at == std::string::npos ? 0 : std::stoul(request_.substr(length_at + 16));
        if (request_.size() >= head + 4 + length) return;
      }
      long n = read(buffer, sizeof buffer);
      if (n <= 0) return;
      request_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  std::string reply_;
  bool endless_ = false;
  std::size_t sent_ = 0;
  std::uint16_t port_ = 0;
  SSL_CTX* context_ = nullptr;
  std::thread thread_;
  std::string request_;
};

constexpr const char* kReply =
    "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n\r\n{\"id\":\"mk-7\"}";

const DeathDetectorConfig kConfig{"discord-1", "map \"A\"", false};

std::string expected_request(const std::string& host, const std::string& target) {
  std::string body = marker_body("map \"A\"", 1.5, -2, 0, "Death 2024-02-29 12:34");
  return "POST " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(MarkerPost, PlainHttpWithPortAndPathPrefix) {
  MarkerServer server(kReply, false);
  std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/svc/";
  auto id = post_death_marker(kConfig, base, 1.5, -2, 0, utc(2024, 2, 29, 12, 34));
  EXPECT_EQ(id, "mk-7");
  EXPECT_EQ(server.request(), expected_request("127.0.0.1", "/svc/api/web/markers"));
}

TEST(MarkerPost, HttpsVerifiesAgainstTheTrustStore) {
  setenv("SSL_CERT_FILE", fixture("ca.pem").c_str(), 1);
  MarkerServer server(kReply, true);
  std::string base = "https://localhost:" + std::to_string(server.port());
  auto id = post_death_marker(kConfig, base, 1.5, -2, 0, utc(2024, 2, 29, 12, 34));
  EXPECT_EQ(id, "mk-7");
  EXPECT_EQ(server.request(), expected_request("localhost", "/api/web/markers"));
}

TEST(MarkerPost, HttpsRefusesAnUntrustedOrMisnamedServer) {
  struct Case {
    const char* trust;
    const char* host;
  };
  // The certificate names "localhost" only: reaching it as 127.0.0.1 fails the name check.
  for (const Case& c : {Case{"other-ca.pem", "localhost"}, Case{"ca.pem", "127.0.0.1"}}) {
    SCOPED_TRACE(std::string(c.trust) + " " + c.host);
    setenv("SSL_CERT_FILE", fixture(c.trust).c_str(), 1);
    MarkerServer server(kReply, true);
    std::string base = std::string("https://") + c.host + ":" + std::to_string(server.port());
    EXPECT_EQ(post_death_marker(kConfig, base, 1, 2, 3, utc(2024, 1, 1, 0, 0)), std::nullopt);
    EXPECT_EQ(server.request(), "");  // nothing was sent before the check failed
  }
}

TEST(MarkerPost, FailuresGiveNoId) {
  // Nobody listens on the port of a listener that was closed again.
  std::uint16_t closed_port = 0;
  {
    auto listener = platform::tcp_listen("127.0.0.1", 0);
    ASSERT_TRUE(listener.ok());
    closed_port = listener->local_port();
  }
  for (std::string base : {"http://127.0.0.1:" + std::to_string(closed_port),
                           std::string("http://127.0.0.1:99999"), std::string("gopher://x")}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(post_death_marker(kConfig, base, 1, 2, 3, utc(2024, 1, 1, 0, 0)), std::nullopt);
  }
}

// A reply that never ends is read up to its bound, and the id near its start still counts.
TEST(MarkerPost, AReplyThatNeverEndsIsReadUpToItsBound) {
  // The bound, and what the kernel's socket buffers on both sides hold besides.
  constexpr std::size_t kMostThatGetsOut = 64 * 1024 * 1024;
  MarkerServer server(kReply, false, true);
  std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  testing_support::PeakMemory memory;
  EXPECT_EQ(post_death_marker(kConfig, base, 1, 2, 3, utc(2024, 1, 1, 0, 0)), "mk-7");
  EXPECT_LT(memory.growth(), kMostThatGetsOut);
  EXPECT_FALSE(server.request().empty());
  EXPECT_LT(server.sent(), kMostThatGetsOut);
}

// A peer that, once the client has written, sends head at once and then one byte every 50 ms,
// up to kBytes of them; it tells whether the client left before that.
class TricklingPeer {
 public:
  static constexpr int kBytes = 400;

  explicit TricklingPeer(std::string head) : head_(std::move(head)) {
    auto listener = platform::tcp_listen("127.0.0.1", 0);
    EXPECT_TRUE(listener.ok()) << listener.error();
    port_ = listener->local_port();
    thread_ = std::thread([this, l = std::move(listener).value()]() mutable { serve(l); });
  }
  ~TricklingPeer() {
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t port() const { return port_; }
  // Waits for the connection to end.
  bool client_left_first() {
    thread_.join();
    return client_left_;
  }

 private:
  void serve(platform::TcpListener& listener) {
    auto stream = listener.accept();
    if (!stream) return;
    (void)stream->set_read_timeout(milliseconds(5000));
    char buffer[4096];
    if (!stream->read(buffer, sizeof buffer) || !stream->write_all(head_)) return;
    for (int i = 0; i < kBytes; ++i) {
      std::this_thread::sleep_for(milliseconds(50));
      if (!stream->write_all(" ")) {
        client_left_ = true;
        return;
      }
    }
  }

  std::string head_;
  std::uint16_t port_ = 0;
  bool client_left_ = false;
  std::thread thread_;
};

// The exchange has one deadline, however often the peer sends: a reply that trickles on is cut
// there and read for its id as far as it came, and a handshake that trickles fails.
TEST(MarkerPost, APeerThatTricklesIsLeftAtTheDeadline) {
  const milliseconds exchange_time(500);
  {
    TricklingPeer peer(kReply);
    std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    EXPECT_EQ(post_death_marker(kConfig, base, 1, 2, 3, utc(2024, 1, 1, 0, 0), exchange_time),
              "mk-7");
    EXPECT_TRUE(peer.client_left_first());
  }
  {
    setenv("SSL_CERT_FILE", fixture("ca.pem").c_str(), 1);
    // A handshake record that announces 16 KiB and then comes a byte at a time.
    TricklingPeer peer(std::string("\x16\x03\x03\x40\x00", 5));
    std::string base = "https://localhost:" + std::to_string(peer.port());
    EXPECT_EQ(post_death_marker(kConfig, base, 1, 2, 3, utc(2024, 1, 1, 0, 0), exchange_time),
              std::nullopt);
    EXPECT_TRUE(peer.client_left_first());
  }
}

TEST(MarkerPost, ReplyWithNumericIdGivesNoId) {
  MarkerServer server("HTTP/1.1 201 Created\r\n\r\n{\"id\":17}", false);
  std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(post_death_marker(kConfig, base, 1, 2, 3, utc(2024, 1, 1, 0, 0)), std::nullopt);
  EXPECT_FALSE(server.request().empty());
}

// ---------------------------------------------------------------------------------------------
// Passes on a headless application, with an injected clock and capture.

class DeathPass : public ::testing::Test {
 protected:
  void SetUp() override {
    *lock_death_state() = DeathState{};
    *position::lock_last_position() = std::nullopt;
    configure("discord-1", "map-1", false, "http://127.0.0.1:9");
    env_.sleep = [this](milliseconds pause) { pauses_.push_back(pause); };
    env_.now = [this] { return now_; };
    env_.wall_now = [] { return utc(2024, 2, 29, 23, 59, 30); };
    env_.capture = [this](std::vector<std::uint8_t> storage) -> Result<capture::GameCapture> {
      ++captures_;
      storage_sizes_.push_back(storage.size());
      if (!frame_) return make_error("SCUM window not found.");
      return capture::GameCapture{frame_->image, "SCUM", std::nullopt};
    };
  }
  void TearDown() override { *lock_death_state() = DeathState{}; }

  void configure(std::string discord, std::string map, bool streamer, std::string base_url) {
    settings::Settings settings = settings::default_settings();
    settings.overlay_discord_id = std::move(discord);
    settings.overlay_map_id = std::move(map);
    settings.streamer_mode = streamer;
    death_configure(settings);
    shell::AppConfig config;
    config.web_base_url = std::move(base_url);
    app_ = std::make_shared<shell::HeadlessApp>(config, nullptr, nullptr);
  }
  void position_recorded_before(steady_clock::duration age) {
    *position::lock_last_position() = position::LastPosition{10.5, -20.0, 3.0, now_ - age};
  }
  // One pass; answers the events it emitted as "name payload".
  std::vector<std::string> pass() {
    app_->clear_emitted();
    death_pass(app_, env_, frame_memory_);
    std::vector<std::string> events;
    for (const shell::EmittedEvent& e : app_->emitted())
      events.push_back(e.event + " " + e.payload);
    return events;
  }

  using Events = std::vector<std::string>;
  std::shared_ptr<shell::HeadlessApp> app_;
  DeathDetectorEnv env_;
  steady_clock::time_point now_ = steady_clock::time_point{} + hours(1000);
  std::optional<Frame> frame_ = death_frame(2200, 80);
  int captures_ = 0;
  std::vector<std::uint8_t> frame_memory_;
  std::vector<std::size_t> storage_sizes_;  // of the memory each capture was handed
  std::vector<milliseconds> pauses_;
};

const char* const kNoCoords = R"(death-no-coords {"streamer_mode":false})";
const char* const kSavedWithoutId =
    R"(death-marker-saved {"x":10.5,"y":-20.0,"z":3.0,"map_id":"map-1","marker_id":null,)"
    R"("streamer_mode":false})";

// The detector thread sleeps while markers are disabled and wakes when they are enabled.
TEST(DeathState, WaitsUntilMarkersAreEnabled) {
  settings::Settings settings = settings::default_settings();
  settings.death_markers_enabled = false;
  death_configure(settings);
  auto waiting = std::async(std::launch::async, [] { wait_for_death_config(); });
  death_configure(settings);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  settings.death_markers_enabled = true;
  death_configure(settings);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  settings.death_markers_enabled = false;
  death_configure(settings);
}

TEST_F(DeathPass, DisabledMarkersTakeNoCapture) {
  settings::Settings settings = settings::default_settings();
  settings.death_markers_enabled = false;
  death_configure(settings);
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(captures_, 0);
  EXPECT_EQ(pauses_, std::vector<milliseconds>{milliseconds(1500)});
}

TEST_F(DeathPass, NoDeathScreenOrNoCaptureDoesNothing) {
  for (std::optional<Frame> frame :
       {std::optional<Frame>{}, std::optional{death_frame(2199, 80)}, std::optional{Frame(0, 0)}}) {
    frame_ = frame;
    EXPECT_EQ(pass(), Events{});
    EXPECT_FALSE(lock_death_state()->last_death.has_value());
  }
  EXPECT_EQ(captures_, 3);
}

// Each capture writes into the memory of the frame before it, whether or not that showed death;
// the memory goes once markers are off.
TEST_F(DeathPass, TheLastFrameMemoryGoesToTheNextCapture) {
  frame_ = death_frame(2199, 80);
  (void)pass();
  (void)pass();
  frame_ = death_frame(2200, 80);
  (void)pass();
  now_ += seconds(31);
  frame_.reset();
  (void)pass();
  EXPECT_EQ(storage_sizes_, (std::vector<std::size_t>{0, 16000, 16000, 16000}));
  settings::Settings off = settings::default_settings();
  off.death_markers_enabled = false;
  death_configure(off);
  (void)pass();
  EXPECT_EQ(frame_memory_.capacity(), 0u);
}

TEST_F(DeathPass, WithoutAFreshPositionOnlyTheNoCoordsEvent) {
  EXPECT_EQ(pass(), Events{kNoCoords});  // none recorded
  now_ += seconds(30);
  position_recorded_before(seconds(10));  // 10 whole seconds: too old
  EXPECT_EQ(pass(), Events{kNoCoords});
}

// A coordinate too large for a double (a logged 1e400) is stored as an infinity: a position
// that is not finite is no position, and no marker is posted for it.
TEST_F(DeathPass, APositionThatIsNotFiniteIsNoPosition) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [x, y, z] :
       {std::tuple{inf, 1.0, 2.0}, std::tuple{1.0, -inf, 2.0}, std::tuple{1.0, 2.0, nan}}) {
    SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    now_ += seconds(31);
    *position::lock_last_position() = position::LastPosition{x, y, z, now_ - seconds(1)};
    EXPECT_EQ(pass(), Events{kNoCoords});
  }
}

TEST_F(DeathPass, StreamerModeWithoutPositionIsSilentButStartsTheCooldown) {
  configure("discord-1", "map-1", true, "http://127.0.0.1:9");
  EXPECT_EQ(pass(), Events{});
  EXPECT_EQ(lock_death_state()->last_death, now_);
  now_ += seconds(5);
  pass();
  EXPECT_EQ(captures_, 1);
}

TEST_F(DeathPass, CooldownOfThirtyWholeSecondsSkipsTheCapture) {
  pass();
  const steady_clock::time_point death = now_;
  for (auto [later, captured] :
       {std::pair{milliseconds(20'000), false}, std::pair{milliseconds(29'999), false},
        std::pair{milliseconds(30'000), true}}) {
    now_ = death + duration_cast<steady_clock::duration>(later);
    int before = captures_;
    Events events = pass();
    EXPECT_EQ(captures_ - before, captured ? 1 : 0) << later.count();
    EXPECT_EQ(events.size(), captured ? 1u : 0u);
  }
  // Switching markers off and on again does not end a running cooldown.
  now_ += seconds(1);
  configure("discord-1", "map-1", false, "http://127.0.0.1:9");
  EXPECT_EQ(pass(), Events{});
}

TEST_F(DeathPass, FreshPositionWithoutMapIdSkipsTheRequest) {
  configure("discord-1", "", false, "http://127.0.0.1:9");
  position_recorded_before(milliseconds(9'900));
  EXPECT_EQ(pass(), Events{R"(death-marker-saved {"x":10.5,"y":-20.0,"z":3.0,"map_id":"",)"
                           R"("marker_id":null,"streamer_mode":false})"});
}

TEST_F(DeathPass, UnusableBaseUrlStillReportsTheMarker) {
  configure("discord-1", "map-1", false, "http://127.0.0.1:notaport");
  position_recorded_before(seconds(1));
  EXPECT_EQ(pass(), Events{kSavedWithoutId});
}

TEST_F(DeathPass, MarkerPostedAndSavedInStreamerMode) {
  MarkerServer server(kReply, false);
  configure("discord-1", "map-1", true, "http://127.0.0.1:" + std::to_string(server.port()));
  position_recorded_before(seconds(2));
  EXPECT_EQ(pass(), Events{R"(death-marker-saved {"x":10.5,"y":-20.0,"z":3.0,"map_id":"map-1",)"
                           R"("marker_id":"mk-7","streamer_mode":true})"});
  std::string request = server.request();
  EXPECT_EQ(request.rfind("POST /api/web/markers HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u);
  EXPECT_NE(
      request.find(R"({"kind":"death","mapId":"map-1","position":{"x":10.5,"y":-20,"z":3},)"
                   R"("visibility":"private","name":"Death 2024-02-29 23:59","tag":"death"})"),
      std::string::npos);
}

// The product's environment captures the game window, and never the monitor in its place.
TEST(DeathDetectorEnvironment, CapturesTheGameWindowWithoutFallback) {
  platform::headless::DesktopScript desktop;
  desktop.monitors.push_back({1, "DP-1", true, death_frame(2200, 80).image, {}});
  platform::headless::set_desktop(desktop);
  DeathDetectorEnv env = system_death_detector_env();
  Result<capture::GameCapture> none = env.capture({});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(),
            "SCUM window not found. Make sure the game client is running and not minimised.");
  EXPECT_TRUE(platform::headless::desktop().captured_monitors.empty());

  platform::headless::edit_desktop([](platform::headless::DesktopScript& d) {
    d.windows.push_back({7, "SCUM", "SCUM", true, death_frame(2200, 80).image, {}, true});
  });
  Result<capture::GameCapture> game = env.capture({});
  ASSERT_TRUE(game.ok()) << game.error();
  EXPECT_EQ(game->source_window, "SCUM");
  EXPECT_TRUE(is_death_screen(game->image));
}

}  // namespace
}  // namespace varnek::death_detector
