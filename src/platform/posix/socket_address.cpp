#include "platform/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <string>

namespace varnek::platform {

namespace {

Error invalid_syntax() {
  return make_error("invalid socket address syntax");
}

bool read_port(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

Result<SocketAddress> parse_socket_address(std::string_view text) {
  SocketAddress address;
  std::string_view ip;
  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) return invalid_syntax();
    ip = text.substr(1, close - 1);
    port = text.substr(close + 2);
    address.ipv6 = true;
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return invalid_syntax();
    ip = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (!read_port(port, address.port)) return invalid_syntax();
  const std::string ip_text(ip);
  unsigned char bytes[sizeof(in6_addr)];
  if (inet_pton(address.ipv6 ? AF_INET6 : AF_INET, ip_text.c_str(), bytes) != 1) {
    return invalid_syntax();
  }
  address.ip = ip_text;
  return address;
}

}  // namespace varnek::platform
