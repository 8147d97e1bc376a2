// The URL of the page that calls a command, as the web view reports it: it decides the origin
// that the capability set checks.
#include <string>

#include "common/ascii.h"
#include "fuzz_input.h"
#include "shell/url.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = shell::parse_url(fuzz::as_text(data, size));
  if (!parts) return 0;
  // One origin, however it was spelt: lower-case scheme and host, and a port that is written
  // as a plain number, never the scheme's default.
  fuzz::require(!parts->host.empty(), "a parsed URL has a host");
  fuzz::require(parts->scheme == ascii::to_lower(parts->scheme), "the scheme is lower-case");
  fuzz::require(parts->host == ascii::to_lower(parts->host), "the host is lower-case");
  if (!parts->port.empty()) {
    fuzz::require(
        parts->port == std::to_string(std::stoul(parts->port)) && std::stoul(parts->port) <= 65535,
        "the port is a plain number up to 65535");
    fuzz::require(!(parts->scheme == "https" && parts->port == "443") &&
                      !(parts->scheme == "http" && parts->port == "80"),
                  "the default port is dropped");
  }
  // The parts are a fixed point: the URL they spell parses to the same parts, for the hosts
  // that a browser spells, a name or an address in brackets. (A host with a colon outside
  // brackets, such as "a:b" of "http://a:b:80/", is taken as it is, and its URL would end at
  // the colon.)
  const bool bracketed = parts->host.starts_with('[') && parts->host.ends_with(']');
  if (!bracketed && parts->host.find(':') != std::string::npos) return 0;
  std::string rebuilt = parts->scheme + "://" + parts->host;
  if (!parts->port.empty()) rebuilt += ":" + parts->port;
  rebuilt += parts->path;
  const auto again = shell::parse_url(rebuilt);
  fuzz::require(static_cast<bool>(again), "the URL of the parts parses");
  fuzz::require(again->scheme == parts->scheme && again->host == parts->host &&
                    again->port == parts->port && again->path == parts->path,
                "the URL of the parts parses to the same parts");
  return 0;
}
