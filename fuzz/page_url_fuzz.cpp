// The URL of the page that calls a command, as the web view reports it: it decides the origin
// that the capability set checks.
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
  return 0;
}
