#include "death_detector/marker_request.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/ascii.h"
#include "common/json_write.h"
#include "common/utf8.h"
#include "platform/net.h"
#include "platform/tls.h"

namespace varnek::death_detector {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{5000};
// The id stands near the start of the reply; a peer that never stops sending must not fill this
// process's memory, so no more than this is read.
constexpr std::size_t kMaxReply = 1024 * 1024;

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!ascii::is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Shortest plain decimal that reads back to the same value: 100, 0.1, -20.5. JSON has no form
// for a value that is not finite, so such a coordinate goes as null.
std::string plain_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

void two_digits(std::string& out, unsigned value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// Reads until the peer closes or kMaxReply bytes have come; an error or the deadline ends the
// reading and keeps what came.
template <class Stream>
std::string read_reply(Stream& stream) {
  std::string reply;
  char buffer[4096];
  while (reply.size() < kMaxReply) {
    auto n = stream.read(buffer, std::min(sizeof buffer, kMaxReply - reply.size()));
    if (!n || *n == 0) break;
    reply.append(buffer, *n);
  }
  return reply;
}

template <class Stream>
std::optional<std::string> exchange(Stream& stream, const std::string& request) {
  if (!stream.write_all(request)) return std::nullopt;
  return read_reply(stream);
}

// The handshake and the reply share one deadline: a peer that sends a byte now and then holds
// the detector no longer than a silent one.
std::optional<std::string> send_request(const MarkerEndpoint& endpoint, const std::string& request,
                                        std::chrono::milliseconds exchange_time) {
  auto addresses = platform::resolve(endpoint.host, endpoint.port);
  if (!addresses || addresses->empty()) return std::nullopt;
  auto tcp = platform::tcp_connect(addresses->front().ip, endpoint.port, kConnectTimeout);
  if (!tcp) return std::nullopt;
  tcp->set_read_deadline(std::chrono::steady_clock::now() + exchange_time);
  if (!endpoint.tls) return exchange(*tcp, request);
  auto tls = platform::TlsStream::connect(std::move(*tcp), endpoint.host);
  if (!tls) return std::nullopt;
  std::optional<std::string> reply = exchange(*tls, request);
  (void)tls->shutdown();
  return reply;
}

}  // namespace

std::optional<MarkerEndpoint> parse_base_url(std::string_view base_url) {
  MarkerEndpoint endpoint;
  std::string_view rest;
  if (base_url.starts_with("https://")) {
    endpoint.tls = true;
    endpoint.port = 443;
    rest = base_url.substr(8);
  } else if (base_url.starts_with("http://")) {
    endpoint.port = 80;
    rest = base_url.substr(7);
  } else {
    return std::nullopt;
  }
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    std::optional<std::uint16_t> port = parse_port(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    endpoint.port = *port;
    authority = authority.substr(0, colon);
  }
  endpoint.host = std::string(authority);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  endpoint.target = std::string(path) + "/api/web/markers";
  return endpoint;
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    json::EscapeBuffer buffer;
    if (!json::needs_escape(byte)) {
      out.push_back(c);
    } else if (byte == '\b' || byte == '\f') {
      out += json::unicode_escape(byte, buffer);
    } else {
      out += json::escape(byte, buffer);
    }
  }
  out.push_back('"');
  return out;
}

std::string marker_name(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto day = floor<days>(now);
  year_month_day date{day};
  hh_mm_ss<minutes> time{floor<minutes>(now - day)};
  std::string name = "Death ";
  int year = static_cast<int>(date.year());
  std::string year_text = std::to_string(year < 0 ? -year : year);
  if (year < 0) name.push_back('-');
  name.append(year_text.size() < 4 ? 4 - year_text.size() : 0, '0');
  name += year_text;
  name.push_back('-');
  two_digits(name, static_cast<unsigned>(date.month()));
  name.push_back('-');
  two_digits(name, static_cast<unsigned>(date.day()));
  name.push_back(' ');
  two_digits(name, static_cast<unsigned>(time.hours().count()));
  name.push_back(':');
  two_digits(name, static_cast<unsigned>(time.minutes().count()));
  return name;
}

std::string marker_body(std::string_view map_id, double x, double y, double z,
                        std::string_view name) {
  return "{\"kind\":\"death\",\"mapId\":" + json_quote(map_id) +
         ",\"position\":{\"x\":" + plain_number(x) + ",\"y\":" + plain_number(y) +
         ",\"z\":" + plain_number(z) + "},\"visibility\":\"private\",\"name\":" + json_quote(name) +
         ",\"tag\":\"death\"}";
}

std::string marker_request(const MarkerEndpoint& endpoint, std::string_view body) {
  std::string request =
      "POST " + endpoint.target + " HTTP/1.1\r\nHost: " + endpoint.host +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n";
  request.append(body);
  return request;
}

std::optional<std::string> extract_marker_id(std::string_view reply) {
  std::string text = utf8_lossy(reply);
  std::string_view rest = text;
  std::size_t key = rest.find("\"id\":");
  if (key == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(key + 5);
  while (!rest.empty() && ascii::is_space(rest.front())) rest.remove_prefix(1);
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  rest.remove_prefix(1);
  std::size_t close = rest.find('"');
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, close));
}

std::optional<std::string> post_death_marker(const DeathDetectorConfig& config,
                                             std::string_view base_url, double x, double y,
                                             double z, std::chrono::system_clock::time_point now,
                                             std::chrono::milliseconds exchange_time) {
  std::string body = marker_body(config.map_id, x, y, z, marker_name(now));
  std::optional<MarkerEndpoint> endpoint = parse_base_url(base_url);
  if (!endpoint) return std::nullopt;
  std::optional<std::string> reply =
      send_request(*endpoint, marker_request(*endpoint, body), exchange_time);
  if (!reply) return std::nullopt;
  return extract_marker_id(*reply);
}

}  // namespace varnek::death_detector
