#include "shell/url.h"

#include "common/ascii.h"

namespace varnek::shell {
namespace {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return "";
}

bool valid_host_char(char c) {
  return ascii::is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '[' || c == ']' ||
         c == ':' || c == '*';
}

}  // namespace

Result<UrlParts> parse_url(std::string_view url) {
  const std::string text(url);
  auto fail = [&] { return make_error("not an absolute URL: " + text); };
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return fail();
  UrlParts parts;
  parts.scheme = ascii::to_lower(url.substr(0, colon));
  if (!ascii::is_alpha(parts.scheme[0])) return fail();
  for (char c : parts.scheme)
    if (!ascii::is_alnum(c) && c != '+' && c != '-' && c != '.') return fail();
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return fail();
  rest.remove_prefix(2);

  // Special schemes end the authority at a backslash too, as browsers do.
  const bool special = is_special(parts.scheme);
  std::size_t end = rest.find_first_of(special ? "/?#\\" : "/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? "" : rest.substr(end);
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  std::size_t port_colon = authority.rfind(':');
  std::size_t bracket = authority.rfind(']');
  if (port_colon != std::string_view::npos &&
      (bracket == std::string_view::npos || port_colon > bracket)) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  if (host.empty()) return fail();
  for (char c : host)
    if (!valid_host_char(c)) return fail();
  parts.host = ascii::to_lower(host);
  if (!port.empty()) {
    if (port.size() > 5) return fail();
    unsigned value = 0;
    for (char c : port) {
      if (!ascii::is_digit(c)) return fail();
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return fail();
    parts.port = std::to_string(value);
    if (parts.port == default_port(parts.scheme)) parts.port.clear();
  }

  std::size_t path_end = tail.find_first_of("?#");
  parts.path = std::string(tail.substr(0, path_end));
  if (special) {
    for (char& c : parts.path)
      if (c == '\\') c = '/';
    if (parts.path.empty()) parts.path.push_back('/');
  }
  return parts;
}

}  // namespace varnek::shell
