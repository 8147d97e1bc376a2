// The death-marker request: one HTTP/1.1 POST of a JSON body to the web service's marker
// endpoint, over plain TCP or TLS, on its own connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "death_detector/death_state.h"

namespace varnek::death_detector {

// Where markers go, taken from the base URL.
struct MarkerEndpoint {
  bool tls = false;
  std::string host;  // without the port
  std::uint16_t port = 0;
  std::string target;  // the base path without trailing "/", then "/api/web/markers"
};

// "https://" (port 443, TLS) or "http://" (port 80), case-sensitive; an explicit port is a
// decimal 0..65535 with an optional "+". Anything else gives nothing.
std::optional<MarkerEndpoint> parse_base_url(std::string_view base_url);

// A JSON string literal: tab, line feed, carriage return, quote and backslash get their short
// escapes, other control characters (backspace and form feed too) \u00XX; everything else,
// bytes that are not UTF-8 too, is copied.
std::string json_quote(std::string_view text);

// "Death YYYY-MM-DD HH:MM" in UTC.
std::string marker_name(std::chrono::system_clock::time_point now);

// The request body, compact, members in the web service's order.
std::string marker_body(std::string_view map_id, double x, double y, double z,
                        std::string_view name);

// The whole request: start line, headers and body.
std::string marker_request(const MarkerEndpoint& endpoint, std::string_view body);

// The first "id": followed by a JSON string in the reply (status line and headers included),
// without escape processing; nothing when the id is not a string or is not found.
std::optional<std::string> extract_marker_id(std::string_view reply);

// How long the exchange after the connect may take, the TLS handshake and the whole reply
// together.
inline constexpr std::chrono::milliseconds kMarkerExchangeTime{8000};

// Posts a marker of config's map at (x, y, z) to the service at base_url and answers its id;
// every failure answers nothing. A reply still coming when exchange_time is up is cut there and
// read for the id as far as it came.
std::optional<std::string> post_death_marker(
    const DeathDetectorConfig& config, std::string_view base_url, double x, double y, double z,
    std::chrono::system_clock::time_point now,
    std::chrono::milliseconds exchange_time = kMarkerExchangeTime);

}  // namespace varnek::death_detector
